#include "photoscene/CtkmlDocument.h"

const std::wstring CtkmlDocument::TAG;

CtkmlDocument::CtkmlDocument() : CxmlDocument(TAG) {}

CtkmlDocument::~CtkmlDocument() {
#define CTKML_CLEAR_MAP(Kind) m_map##Kind.clear();
  CTKML_RECORDED_KINDS(CTKML_CLEAR_MAP)
#undef CTKML_CLEAR_MAP
}

CtkmlProject* CtkmlDocument::CreateProject() {
  if (GetRoot()) return nullptr;
  auto* project = new CtkmlProject();
  AttachRoot(project);
  m_project = project;
  return project;
}

#define CTKML_DEFINE_RECORD(Kind)                                                           \
  void CtkmlDocument::Record##Kind(std::uint32_t id, Ctkml##Kind* element) {                \
    m_map##Kind[id] = element;                                                              \
  }                                                                                         \
  Ctkml##Kind* CtkmlDocument::Get##Kind(std::uint32_t id) {                                 \
    auto it = m_map##Kind.find(id);                                                         \
    return it == m_map##Kind.end() ? nullptr : it->second;                                  \
  }                                                                                         \
  const Ctkml##Kind* CtkmlDocument::Get##Kind(std::uint32_t id) const {                     \
    auto it = m_map##Kind.find(id);                                                         \
    return it == m_map##Kind.end() ? nullptr : it->second;                                  \
  }
CTKML_RECORDED_KINDS(CTKML_DEFINE_RECORD)
#undef CTKML_DEFINE_RECORD
