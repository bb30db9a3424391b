// Plug-in module checks: the ELF headers and dynamic symbols read from the file, bounds first.
#include "headless/module_check.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace korvel {

namespace {

// Far above any plug-in the build makes; a bigger file is not read into memory to be checked.
constexpr off_t max_module_bytes = off_t{256} << 20;

#if defined(__x86_64__)
// check_module compares this with the file's e_machine, so a module built for the other
// architecture is refused.
constexpr Elf64_Half host_machine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half host_machine = EM_AARCH64;
#else
#error "plug-in modules are checked for x86-64 and AArch64 hosts"
#endif

// Returns false so that a caller can set the reason and the result in one expression, as in
// `return fail(...)` or `ok = fail(...)`.
bool fail(std::string& why, const std::string& text) {
    why = text;
    return false;
}

// Fills bytes with the whole file. After a failure bytes may be partly filled and must not be
// used. The paths after a successful open all run down to the one close, which is why they set ok
// instead of returning.
bool read_whole(const std::string& path, std::vector<unsigned char>& bytes, std::string& why) {
    // Non-blocking: a FIFO must not hang the host before it is found not to be a file.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(why, std::string("cannot open: ") + std::strerror(errno));
    struct stat st {};
    // Asks about the open descriptor, not the path, so the type and size belong to the very file
    // that is read below.
    bool ok = fstat(fd, &st) == 0;
    if (!ok) {
        why = std::string("cannot read: ") + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        ok = fail(why, "not a regular file");
    } else if (st.st_size > max_module_bytes) {
        ok = fail(why, "larger than " + std::to_string(max_module_bytes) + " bytes");
    } else {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            // A read may return less than was asked for, so done moves on by what came: of 1000
            // bytes, a first read of 600 leaves 400 to be read at offset 600.
            const ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) continue;
            // A 0 here means that the file ended before the size fstat gave, for instance because
            // it was shortened meanwhile.
            if (got <= 0)
                ok = fail(why, "cannot read the whole file");
            else
                done += static_cast<std::size_t>(got);
        }
    }
    close(fd);
    return ok;
}

// Whether [offset, offset + size) lies inside a file of n bytes, without overflow.
bool inside(std::uint64_t offset, std::uint64_t size, std::size_t n) { return offset <= n && size <= n - offset; }

template <class T>
T at(const std::vector<unsigned char>& bytes, std::uint64_t offset) {
    // Copied out with memcpy because an offset taken from the file need not be aligned for T.
    // Nothing is checked here: the caller must have shown that sizeof(T) bytes lie at offset.
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

}  // namespace

bool check_module(const std::string& path, module_check level, std::string& why) {
    std::vector<unsigned char> bytes;
    if (!read_whole(path, bytes, why)) return false;
    const std::size_t n = bytes.size();
    // The size test stands first; it covers both the magic bytes and the header copied next.
    if (n < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) return fail(why, "not an ELF file");
    const auto eh = at<Elf64_Ehdr>(bytes, 0);
    if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_machine != host_machine)
        return fail(why, "not built for this machine");
    if (eh.e_type != ET_DYN) return fail(why, "not a shared object");
    // The loops below step by sizeof, so the entry sizes must match exactly. The counts have 16
    // bits, so the products cannot overflow, and inside() subtracts instead of adding: with n =
    // 200, offset 100 and a size near 2^64, a sum would wrap round to something small, but the
    // size is compared with 100 and refused.
    if (eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_shentsize != sizeof(Elf64_Shdr) ||
        !inside(eh.e_phoff, std::uint64_t{eh.e_phnum} * sizeof(Elf64_Phdr), n) ||
        !inside(eh.e_shoff, std::uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr), n))
        return fail(why, "its headers do not fit in the file (truncated?)");
    bool dynamic = false;
    for (Elf64_Half i = 0; i < eh.e_phnum; ++i) {
        const auto ph = at<Elf64_Phdr>(bytes, eh.e_phoff + std::uint64_t{i} * sizeof(Elf64_Phdr));
        if ((ph.p_type == PT_LOAD || ph.p_type == PT_DYNAMIC) && !inside(ph.p_offset, ph.p_filesz, n))
            return fail(why, "a segment reaches past the end of the file (truncated?)");
        dynamic = dynamic || ph.p_type == PT_DYNAMIC;
    }
    if (!dynamic) return fail(why, "no dynamic segment");
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    for (Elf64_Half i = 0; i < eh.e_shnum; ++i) {
        sections[i] = at<Elf64_Shdr>(bytes, eh.e_shoff + std::uint64_t{i} * sizeof(Elf64_Shdr));
        // A SHT_NOBITS section, such as .bss, takes no bytes in the file, so its size may rightly
        // exceed it.
        if (sections[i].sh_type != SHT_NOBITS && !inside(sections[i].sh_offset, sections[i].sh_size, n))
            return fail(why, "a section reaches past the end of the file (truncated?)");
    }
    const Elf64_Shdr* dynsym = nullptr;
    for (const auto& s : sections)
        if (s.sh_type == SHT_DYNSYM) dynsym = &s;
    // sh_link is tested here because the next line uses it as an index into sections.
    if (dynsym == nullptr || dynsym->sh_entsize != sizeof(Elf64_Sym) || dynsym->sh_link >= sections.size())
        return fail(why, "no usable dynamic symbol table");
    const Elf64_Shdr& strtab = sections[dynsym->sh_link];
    // With a zero as the table's last byte, a name that starts inside the table also ends inside
    // it. The size is tested before the 1 is subtracted.
    if (strtab.sh_type != SHT_STRTAB || strtab.sh_size == 0 || bytes[strtab.sh_offset + strtab.sh_size - 1] != 0)
        return fail(why, "no usable dynamic string table");
    bool has_main = false;
    int setups = 0;
    std::string other;
    // Entry 0 of an ELF symbol table is reserved, so the walk starts at 1. The division drops an
    // incomplete last entry.
    for (std::uint64_t k = 1; k < dynsym->sh_size / sizeof(Elf64_Sym); ++k) {
        const auto sym = at<Elf64_Sym>(bytes, dynsym->sh_offset + k * sizeof(Elf64_Sym));
        if (sym.st_name >= strtab.sh_size) return fail(why, "a dynamic symbol's name lies outside its table");
        const int binding = ELF64_ST_BIND(sym.st_info);
        // Imports and local symbols are not exports and do not count.
        if (sym.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
        const std::string_view name(reinterpret_cast<const char*>(bytes.data() + strtab.sh_offset + sym.st_name));
        if (name == "main") {
            // "_setup" has 6 characters, so a bare "_setup" is no setup entry and lands in other,
            // while "gain_setup" counts.
            has_main = true;
        } else if (name.size() > 6 && name.ends_with("_setup")) {
            ++setups;
        } else if (other.empty()) {
            other = name;
        }
    }
    // Placed after the walk so that this level, too, has had its symbol names checked against the
    // table.
    if (level == module_check::well_formed) return true;
    if (!has_main) return fail(why, "exports no entry point main");
    if (!other.empty()) return fail(why, "exports " + other + " besides main and a setup entry: not a plug-in");
    if (setups > 1) return fail(why, "exports more than one setup entry: not a plug-in");
    return true;
}

}  // namespace korvel
