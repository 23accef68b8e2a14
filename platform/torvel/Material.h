#pragma once

#include "platform/torvel/Image.h"
#include "platform/torvel/ImagePacker.h"
#include "platform/torvel/Wm4Vector3.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>

namespace qlx {

// A surface material: name, diffuse colour and an optional texture (file name and pixels).
class Material {
public:
    Material() = default;
    explicit Material(const std::string& name) : m_name(name) {}
    virtual ~Material() = default;

    unsigned int GetID() const { return m_id; }
    void SetID(unsigned int id) { m_id = id; }
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetTextureName() const { return m_textureName; }
    void SetTextureName(const std::string& name) { m_textureName = name; }
    const Wm4::Vector3f& GetDiffuse() const { return m_diffuse; }
    void SetDiffuse(const Wm4::Vector3f& colour) { m_diffuse = colour; }
    const boost::shared_ptr<Image>& GetTexture() const { return m_texture; }
    void SetTexture(const boost::shared_ptr<Image>& image) { m_texture = image; }
    // The packer of a texture that is painted into; null otherwise.
    const boost::shared_ptr<ImagePacker>& GetImagePacker() const { return m_packer; }
    void SetImagePacker(const boost::shared_ptr<ImagePacker>& packer) { m_packer = packer; }
    // 1 while the texture is painted into.
    int GetTextureMode() const { return m_textureMode; }
    void SetTextureMode(int mode) { m_textureMode = mode; }

private:
    unsigned int m_id = 0;
    std::string m_name;
    std::string m_textureName;
    Wm4::Vector3f m_diffuse{1.0f, 1.0f, 1.0f};
    boost::shared_ptr<Image> m_texture;
    boost::shared_ptr<ImagePacker> m_packer;
    int m_textureMode = 0;
};

// Materials of a surface keyed by triangle group word.
class MaterialSet {
public:
    void SetMaterial(unsigned int group, const boost::shared_ptr<Material>& material)
    {
        if (material)
            material->SetID(group);
        m_materials[group] = material;
    }
    // The first material of that name (in id order), null when none.
    boost::shared_ptr<Material> FindMaterial(const std::string& name) const
    {
        for (const auto& entry : m_materials)
            if (entry.second && entry.second->GetName() == name)
                return entry.second;
        return boost::shared_ptr<Material>();
    }
    // A new material of that name under the next free id (one past the largest).
    boost::shared_ptr<Material> CreateNewMaterial(const std::string& name)
    {
        const unsigned int id = m_materials.empty() ? 0u : m_materials.rbegin()->first + 1u;
        auto material = boost::shared_ptr<Material>(new Material(name));
        SetMaterial(id, material);
        return material;
    }
    // Adds a material under its own id (replacing what that id held); false for null.
    bool AppendMaterial(const boost::shared_ptr<Material>& material)
    {
        if (!material)
            return false;
        m_materials[material->GetID()] = material;
        return true;
    }
    // Null when the group has no material.
    boost::shared_ptr<Material> FindMaterial(unsigned int group) const
    {
        auto it = m_materials.find(group);
        return it == m_materials.end() ? boost::shared_ptr<Material>() : it->second;
    }
    bool RemoveMaterial(unsigned int group) { return m_materials.erase(group) != 0; }
    unsigned int GetCount() const { return static_cast<unsigned int>(m_materials.size()); }
    const std::map<unsigned int, boost::shared_ptr<Material>>& GetAll() const { return m_materials; }

private:
    std::map<unsigned int, boost::shared_ptr<Material>> m_materials;
};

} // namespace qlx
