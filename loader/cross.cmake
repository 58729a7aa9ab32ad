# The MIPS cross toolchain for the code that runs on the board: freestanding
# C++ and assembly for big-endian MIPS32 release 2, no libc, no exceptions,
# absolute (non-PIC) addressing.

find_program(TARSINU_MIPS_CXX mips-linux-gnu-g++ REQUIRED)
find_program(TARSINU_MIPS_LD mips-linux-gnu-ld REQUIRED)
find_program(TARSINU_MIPS_OBJCOPY mips-linux-gnu-objcopy REQUIRED)
find_program(TARSINU_MIPS_NM mips-linux-gnu-nm REQUIRED)

set(TARSINU_MIPS_FLAGS
	-EB -march=mips32r2 -mabi=32 -mno-abicalls -fno-pic -G0 -msoft-float -mno-check-zero-division
	-std=c++20 -ffreestanding -fno-builtin -nostdlib -fno-exceptions -fno-rtti
	-fno-asynchronous-unwind-tables -fno-unwind-tables -fno-jump-tables -fno-stack-protector
	-fno-threadsafe-statics -fno-tree-loop-distribute-patterns -Wall -Wextra -Werror)

# tarsinu_cross_objects(<out-var> DIR <dir> SOURCES <files> [FAST <files>] DEPENDS <headers>)
# Code is built for size, except the FAST sources (the decode loop), which
# are built for speed: the size limit is on the whole loader, and the boot
# time is spent in one function.
function(tarsinu_cross_objects out)
	cmake_parse_arguments(C "" "DIR" "SOURCES;FAST;DEPENDS" ${ARGN})
	set(objects "")
	foreach(src ${C_SOURCES})
		get_filename_component(name "${src}" NAME)
		set(obj "${C_DIR}/${name}.o")
		set(level -Os)
		if(src IN_LIST C_FAST)
			set(level -O2)
		endif()
		add_custom_command(OUTPUT "${obj}"
			COMMAND "${CMAKE_COMMAND}" -E make_directory "${C_DIR}"
			COMMAND "${TARSINU_MIPS_CXX}" ${TARSINU_MIPS_FLAGS} ${level} -I "${CMAKE_CURRENT_SOURCE_DIR}"
				-c "${CMAKE_CURRENT_SOURCE_DIR}/${src}" -o "${obj}"
			DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${src}" ${C_DEPENDS}
			COMMENT "Cross-compiling ${src}"
			VERBATIM)
		list(APPEND objects "${obj}")
	endforeach()
	set(${out} ${objects} PARENT_SCOPE)
endfunction()
