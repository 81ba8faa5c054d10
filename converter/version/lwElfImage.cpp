#include "lwElfImage.h"

#include <algorithm>
#include <utility>

namespace lwversion {

namespace {

class Writer {
  public:
    explicit Writer(ElfImageOptions options) : options_(options) {}

    void Put(std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = options_.bigEndian ? (bytes - 1 - i) * 8 : i * 8;
            out_.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
        }
    }
    void Word(std::uint64_t v) { Put(v, options_.is64 ? 8 : 4); }  // address, offset, size
    void Align(std::size_t n) {
        while (out_.size() % n != 0) {
            out_.push_back(0);
        }
    }
    void Append(const std::vector<std::uint8_t>& bytes) {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }
    std::size_t Size() const { return out_.size(); }
    std::vector<std::uint8_t> Take() { return std::move(out_); }

  private:
    ElfImageOptions options_;
    std::vector<std::uint8_t> out_;
};

struct Placed {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

}  // namespace

std::vector<std::uint8_t> BuildElfImage(const std::vector<ElfSection>& sections,
                                        ElfImageOptions options) {
    const bool is64 = options.is64;
    const std::size_t headerSize = is64 ? 64 : 52;
    const std::size_t entrySize = is64 ? 64 : 40;

    std::vector<std::uint8_t> names(1, 0);
    auto addName = [&names](const std::string& name) {
        const auto at = static_cast<std::uint32_t>(names.size());
        names.insert(names.end(), name.begin(), name.end());
        names.push_back(0);
        return at;
    };

    Writer w(options);
    w.Append(std::vector<std::uint8_t>(headerSize, 0));  // filled in below
    std::vector<Placed> placed;
    for (const ElfSection& s : sections) {
        w.Align(4);
        Placed p{addName(s.name), s.type, w.Size(), s.data.size()};
        if (s.type != 8) {
            w.Append(s.data);
        }
        placed.push_back(p);
    }
    const std::uint32_t namesName = addName(".shstrtab");
    placed.push_back(Placed{namesName, 3, w.Size(), names.size()});
    w.Append(names);
    w.Align(8);
    const std::size_t tableOffset = w.Size();

    w.Append(std::vector<std::uint8_t>(entrySize, 0));  // the null section
    for (const Placed& p : placed) {
        w.Put(p.name, 4);
        w.Put(p.type, 4);
        w.Word(0);  // flags
        w.Word(0);  // address
        w.Word(p.offset);
        w.Word(p.size);
        w.Put(0, 4);  // link
        w.Put(0, 4);  // info
        w.Word(1);    // alignment
        w.Word(0);    // entry size
    }
    std::vector<std::uint8_t> image = w.Take();

    Writer h(options);
    h.Append({0x7F, 'E', 'L', 'F', static_cast<std::uint8_t>(is64 ? 2 : 1),
              static_cast<std::uint8_t>(options.bigEndian ? 2 : 1), 1, 0});
    h.Append(std::vector<std::uint8_t>(8, 0));
    h.Put(2, 2);                  // executable
    h.Put(is64 ? 62 : 3, 2);      // machine
    h.Put(1, 4);                  // version
    h.Word(0);                    // entry
    h.Word(0);                    // program headers
    h.Word(tableOffset);          // section headers
    h.Put(0, 4);                  // flags
    h.Put(headerSize, 2);         // header size
    h.Put(is64 ? 56 : 32, 2);     // program header entry size
    h.Put(0, 2);                  // program header count
    h.Put(entrySize, 2);          // section header entry size
    h.Put(placed.size() + 1, 2);  // section count
    h.Put(placed.size(), 2);      // index of the name table
    const std::vector<std::uint8_t> header = h.Take();
    std::copy(header.begin(), header.end(), image.begin());
    return image;
}

}  // namespace lwversion
