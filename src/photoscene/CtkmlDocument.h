#pragma once
// The photo-scene document: its root project "TKML" and maps from ids to elements.

#include <cstdint>
#include <map>
#include <string>

#include "photoscene/CtkmlElements.h"
#include "photoscene/CxmlElement.h"

#define CTKML_RECORDED_KINDS(X) \
  X(Locator)                    \
  X(CalibrationSystem)          \
  X(ReferenceSystem)            \
  X(CameraInfo)                 \
  X(Shot)                       \
  X(ContourMask)                \
  X(PairEqualizationFunc)       \
  X(SceneObject)                \
  X(Material)                   \
  X(AnimationPath)              \
  X(Chunk)                      \
  X(Cluster)                    \
  X(Track)

class CtkmlDocument : public CxmlDocument {
public:
  static const std::wstring TAG;

  CtkmlDocument();
  ~CtkmlDocument() override;

  // Creates the root project when the document has no root yet; null otherwise.
  CtkmlProject* CreateProject();
  CtkmlProject* GetProject() { return m_project; }
  const CtkmlProject* GetProject() const { return m_project; }

#define CTKML_DECLARE_RECORD(Kind)                                     \
  void Record##Kind(std::uint32_t id, Ctkml##Kind* element);           \
  Ctkml##Kind* Get##Kind(std::uint32_t id);                            \
  const Ctkml##Kind* Get##Kind(std::uint32_t id) const;
  CTKML_RECORDED_KINDS(CTKML_DECLARE_RECORD)
#undef CTKML_DECLARE_RECORD

private:
  CtkmlProject* m_project = nullptr;
#define CTKML_DECLARE_MAP(Kind) std::map<std::uint32_t, Ctkml##Kind*> m_map##Kind;
  CTKML_RECORDED_KINDS(CTKML_DECLARE_MAP)
#undef CTKML_DECLARE_MAP
};
