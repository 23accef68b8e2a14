// PLY polygon files: a writer that checks the order of elements and properties, and a
// header reader that validates the header and can skip element data, by the shared PLY header
// rules and body decoder. Problems are logged as one line each and reported through false results.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace Zenthor {
namespace Topology {
class MappedFile;
class PlyCursor;
} // namespace Topology
} // namespace Zenthor

namespace ReMesh {

class Ply {
public:
    enum Type { Char = 0, UChar, Short, UShort, Int, UInt, Float, Double, List, Unknown };
    enum Format { ASCII = 0, BinaryBigEndian, BinaryLittleEndian, UnknownFormat };

    struct Property {
        std::string name;
        Type type = Unknown;
        Type countType = Unknown;
        Type valueType = Unknown;

        Property() = default;
        Property(std::string n, Type t) : name(std::move(n)), type(t) {}
        Property(std::string n, Type count, Type value)
            : name(std::move(n)), type(List), countType(count), valueType(value) {}
    };

    struct Element {
        std::string name;
        std::uint64_t count = 0;
        std::vector<Property> properties;

        Element() = default;
        Element(std::string n, std::uint64_t c) : name(std::move(n)), count(c) {}
        bool add_property(const Property& p);
        std::vector<Property>::const_iterator find_property(const std::string& name) const;
    };

    Ply();
    ~Ply();
    Ply(const Ply&) = delete;
    Ply& operator=(const Ply&) = delete;

    static std::string type_enum_to_string(int type);
    static Type type_string_to_enum(const std::string& name);
    static Format format_string_to_enum(const std::string& name);
    static int type_width(Type type);

    // Writing.
    bool open(const std::string& path, const std::vector<Element>& elements,
              const std::vector<std::string>& comments, const std::vector<std::string>& objInfo,
              Format format);
    bool open(const std::string& path, const std::vector<Element>& elements, Format format);
    bool _element_begin(const Element& element);
    bool write(const Property& property, int value);
    bool write(const Property& property, std::int64_t value);
    bool write(const Property& property, double value);
    bool write_count(const Property& property, std::uint64_t n);
    bool write_value(const Property& property, int value);
    bool write_value(const Property& property, std::int64_t value);
    bool write_value(const Property& property, double value);
    bool write_end();
    // Closes the output file, then the input file; false when a pending write failed.
    bool close();

    // Reading.
    bool open(const std::string& path);
    bool _skip_ASC(const Element& element);
    bool _skip_BIN(const Element& element);
    bool _skip_ASC(const Property& property);
    bool _skip_BIN(const Property& property);
    std::vector<Element>::const_iterator find_element(const std::string& name) const;

    Format format = UnknownFormat;
    Format nativeFormat = UnknownFormat;
    float version = 0.0f;
    std::vector<std::string> comments;
    std::vector<std::string> objInfo;
    std::vector<Element> elements;

private:
    template <class T> bool writeScalar(const Property& p, T value);
    template <class T> bool writeListValue(const Property& p, T value);
    template <class T> bool writeTyped(Type type, T value);
    bool writeSeparator();
    bool _property_begin(const Property& p);
    bool _property_end();
    bool _element_end();
    void closeInput();
    Zenthor::Topology::PlyCursor cursor(bool binary) const;
    bool skipElement(const Element& element, bool binary);
    bool skipValue(const Property& property, bool binary);

    // The file read, and where in it the next value starts.
    std::unique_ptr<Zenthor::Topology::MappedFile> m_in;
    std::uint64_t m_at = 0;
    std::ofstream m_out;
    std::uint64_t currentElement = 0;
    std::uint64_t currentProperty = 0;
    std::uint64_t listValuesDone = 0;
    std::uint64_t listValueCount = 0;
    bool m_ioFailed = false;
};

} // namespace ReMesh
