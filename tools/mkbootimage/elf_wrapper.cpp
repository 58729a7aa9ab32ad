// Writes the ELF wrapper field by field, big-endian. The kernel's flash
// splitter finds the image's length as e_shoff + e_shnum * e_shentsize, so
// the section header table must be the last thing in the file.

#include <string>

#include "boot_image.h"

namespace bootimage
{

namespace
{

constexpr uint32_t ehdr_size = 52, phdr_size = 32, shdr_size = 40, sym_size = 16;
constexpr uint16_t section_count = 5, shstrtab_index = 4, text_index = 1, strtab_index = 3;
constexpr uint16_t shn_abs = 0xfff1;
constexpr uint8_t global_notype = 0x10, local_section = 0x03;

// The literal's own terminator closes the last name, so sizeof gives the full table sizes, 81 and
// 33. The offsets below are counted by hand and must follow changes here: name_size is 9, one
// leading zero plus the eight bytes of startup and its zero.
const char symbol_names[] = "\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0_binary_loader_bin_end";
const char section_names[] = "\0.symtab\0.strtab\0.shstrtab\0.text";

// Offsets of the names inside the two string tables.
constexpr uint32_t name_startup = 1, name_size = 9, name_start = 33, name_end = 58;
constexpr uint32_t name_symtab = 1, name_strtab = 9, name_shstrtab = 17, name_text = 27;

// Appends at the end of out, so a field's file offset is simply the number of bytes written before
// it.
struct writer {
	std::vector<uint8_t> &out;

	void u8(uint8_t v)
	{
		out.push_back(v);
	}
	void u16(uint16_t v)
	{
		u8(static_cast<uint8_t>(v >> 8));
		u8(static_cast<uint8_t>(v));
	}
	void u32(uint32_t v)
	{
		u16(static_cast<uint16_t>(v >> 16));
		u16(static_cast<uint16_t>(v));
	}
	// The offset must not lie before the current end, since resize would then cut off written
	// bytes.
	void pad_to(size_t offset)
	{
		out.resize(offset, 0);
	}
	void align4()
	{
		pad_to((out.size() + 3) & ~size_t{3});
	}
	void bytes(const char *p, size_t n)
	{
		out.insert(out.end(), p, p + n);
	}
};

struct layout {
	uint32_t raw_size, symtab, strtab, shstrtab, shdrs;
};

// Computes offsets before anything is written, because the ELF header needs the last one. A raw
// size of 5 gives symbols at 0x1008, their names at 0x1068, section names at 0x10b9 and section
// headers at 0x10dc. wrap_elf must append the parts in this order with the same padding.
layout lay_out(uint32_t raw_size)
{
	layout l;
	l.raw_size = raw_size;
	l.symtab = (raw_image_offset + raw_size + 3) & ~3u;
	l.strtab = l.symtab + 6 * sym_size;
	l.shstrtab = l.strtab + sizeof(symbol_names);
	l.shdrs = (l.shstrtab + static_cast<uint32_t>(sizeof(section_names)) + 3) & ~3u;
	return l;
}

void write_headers(writer &w, const layout &l)
{
	// The eight bytes not listed are zero.
	const uint8_t ident[16] = {0x7f, 'E', 'L', 'F', 1, 2, 1, 0};
	for (uint8_t b : ident)
		w.u8(b);
	w.u16(2);            // ET_EXEC
	w.u16(8);            // EM_MIPS
	w.u32(1);            // EV_CURRENT
	w.u32(load_address); // entry: the raw image's first byte
	w.u32(ehdr_size);    // e_phoff
	w.u32(l.shdrs);      // e_shoff
	w.u32(0);            // e_flags: no architecture level declared
	w.u16(ehdr_size);
	w.u16(phdr_size);
	w.u16(1);
	w.u16(shdr_size);
	w.u16(section_count);
	w.u16(shstrtab_index);

	w.u32(1); // PT_LOAD
	w.u32(raw_image_offset);
	w.u32(load_address);
	w.u32(load_address);
	w.u32(l.raw_size);
	w.u32(l.raw_size);
	w.u32(5); // PF_R | PF_X
	w.u32(raw_image_offset);
}

void write_symbol(writer &w, uint32_t name, uint32_t value, uint8_t info, uint16_t section)
{
	w.u32(name);
	w.u32(value);
	w.u32(0);
	w.u8(info);
	w.u8(0);
	w.u16(section);
}

// ELF wants local symbols ahead of global ones. The first global is number 2, which
// write_section_headers gives as the symbol table's info field.
void write_symbols(writer &w, const layout &l)
{
	write_symbol(w, 0, 0, 0, 0);
	write_symbol(w, 0, load_address, local_section, text_index);
	write_symbol(w, name_startup, load_address, global_notype, text_index);
	// An absolute symbol: its value is the length itself, not an address.
	write_symbol(w, name_size, l.raw_size, global_notype, shn_abs);
	write_symbol(w, name_start, load_address, global_notype, text_index);
	write_symbol(w, name_end, load_address + l.raw_size, global_notype, text_index);
}

void write_section(writer &w, uint32_t name, uint32_t type, uint32_t flags, uint32_t addr, uint32_t offset,
                   uint32_t size, uint32_t link, uint32_t info, uint32_t align, uint32_t entsize)
{
	for (uint32_t v : {name, type, flags, addr, offset, size, link, info, align, entsize})
		w.u32(v);
}

// The order fixes the section numbers, so it must agree with text_index, strtab_index and
// shstrtab_index.
void write_section_headers(writer &w, const layout &l)
{
	write_section(w, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
	write_section(w, name_text, 1, 6, load_address, raw_image_offset, l.raw_size, 0, 0, 1, 0);
	write_section(w, name_symtab, 2, 0, 0, l.symtab, 6 * sym_size, strtab_index, 2, 4, sym_size);
	write_section(w, name_strtab, 3, 0, 0, l.strtab, sizeof(symbol_names), 0, 0, 1, 0);
	write_section(w, name_shstrtab, 3, 0, 0, l.shstrtab, sizeof(section_names), 0, 0, 1, 0);
}

} // namespace

std::vector<uint8_t> wrap_elf(const std::vector<uint8_t> &raw)
{
	layout l = lay_out(static_cast<uint32_t>(raw.size()));
	std::vector<uint8_t> out;
	writer w{out};
	write_headers(w, l);
	// The headers take 84 bytes; zeros fill the rest up to 0x1000, the offset the program header
	// names.
	w.pad_to(raw_image_offset);
	out.insert(out.end(), raw.begin(), raw.end());
	// Matches the rounding of symtab in lay_out; without it the symbols would miss their stated
	// offset whenever the raw size is not a multiple of 4.
	w.align4();
	write_symbols(w, l);
	w.bytes(symbol_names, sizeof(symbol_names));
	w.bytes(section_names, sizeof(section_names));
	w.align4();
	write_section_headers(w, l);
	return out;
}

} // namespace bootimage
