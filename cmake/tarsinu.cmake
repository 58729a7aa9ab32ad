# Build helpers shared by every subsystem folder. One build directory is one of
# three kinds: the main build (programs, root file system, all tests), the
# sanitizer build (unit tests under ASan/UBSan) or the fuzz build (clang,
# libraries and libFuzzer targets only). The helpers do nothing in the kinds
# they do not belong to, so folders can call them unconditionally.

set_property(GLOBAL PROPERTY TARSINU_INSTALLED_TARGETS "")

function(tarsinu_unit_test)
	cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
	if(TARSINU_FUZZ)
		return()
	endif()
	add_executable(${T_NAME} ${T_SOURCES})
	target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
	add_test(NAME ${T_NAME} COMMAND ${T_NAME})
	set_tests_properties(${T_NAME} PROPERTIES LABELS unit
		ENVIRONMENT "TARSINU_SOURCE=${CMAKE_SOURCE_DIR};TARSINU_BIN=${CMAKE_BINARY_DIR}/bin")
endfunction()

function(tarsinu_system_test)
	cmake_parse_arguments(T "" "NAME" "COMMAND" ${ARGN})
	if(TARSINU_FUZZ OR TARSINU_SANITIZE)
		return()
	endif()
	add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
	set_tests_properties(${T_NAME} PROPERTIES LABELS system
		ENVIRONMENT "TARSINU_SOURCE=${CMAKE_SOURCE_DIR};TARSINU_BIN=${CMAKE_BINARY_DIR}/bin;TARSINU_ROOTFS=${TARSINU_ROOTFS_DIR}")
endfunction()

# A fixed seed makes `make test` walk the same inputs on every machine, so a
# run fails for a fault in the change, not for the luck of the draw; longer
# runs with other seeds are for hunting (TARSINU_FUZZ_SEED=0 draws one).
set(TARSINU_FUZZ_SEED 1 CACHE STRING "libFuzzer seed of the fuzz tests")

function(tarsinu_fuzz)
	cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
	if(NOT TARSINU_FUZZ)
		return()
	endif()
	add_executable(${T_NAME} ${T_SOURCES})
	target_compile_options(${T_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
	target_link_options(${T_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
	target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
	set(corpus "${CMAKE_BINARY_DIR}/corpus/${T_NAME}")
	file(MAKE_DIRECTORY "${corpus}")
	add_test(NAME ${T_NAME}
		COMMAND ${T_NAME} -seed=${TARSINU_FUZZ_SEED} -max_total_time=${TARSINU_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
			-print_final_stats=0 "${corpus}")
	set_tests_properties(${T_NAME} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()

# A benchmark prints its targets as verdict lines (bench/lib/verdict.h),
# which `make bench` gathers into one table.
function(tarsinu_bench)
	cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
	if(TARSINU_FUZZ OR TARSINU_SANITIZE)
		return()
	endif()
	add_executable(${T_NAME} ${T_SOURCES})
	target_include_directories(${T_NAME} PRIVATE "${CMAKE_SOURCE_DIR}/bench/lib")
	target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} benchmark::benchmark)
	add_test(NAME ${T_NAME} COMMAND ${T_NAME})
	set_tests_properties(${T_NAME} PROPERTIES LABELS bench RUN_SERIAL TRUE
		ENVIRONMENT "TARSINU_SOURCE=${CMAKE_SOURCE_DIR};TARSINU_BIN=${CMAKE_BINARY_DIR}/bin;TARSINU_ROOTFS=${TARSINU_ROOTFS_DIR}")
endfunction()

# Installs into the staged root file system; the staging step depends on
# every target installed this way.
function(tarsinu_install)
	cmake_parse_arguments(T "" "DESTINATION" "TARGETS" ${ARGN})
	if(TARSINU_FUZZ OR TARSINU_SANITIZE)
		return()
	endif()
	install(TARGETS ${T_TARGETS} RUNTIME DESTINATION ${T_DESTINATION} LIBRARY DESTINATION ${T_DESTINATION})
	set_property(GLOBAL APPEND PROPERTY TARSINU_INSTALLED_TARGETS ${T_TARGETS})
endfunction()

function(tarsinu_wanted folder out)
	set(${out} TRUE PARENT_SCOPE)
	if(TARSINU_SUBSYSTEMS AND NOT folder IN_LIST TARSINU_SUBSYSTEMS)
		set(${out} FALSE PARENT_SCOPE)
	endif()
endfunction()

macro(tarsinu_add_folders)
	set(_folders utility bus config network rpc httpd webui/server webui/browser webui/views loader)
	foreach(_group tools tests bench)
		file(GLOB _subs RELATIVE "${CMAKE_SOURCE_DIR}" CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${_group}/*/CMakeLists.txt")
		foreach(_sub ${_subs})
			get_filename_component(_dir "${_sub}" DIRECTORY)
			list(APPEND _folders "${_dir}")
		endforeach()
	endforeach()
	foreach(_folder ${_folders})
		tarsinu_wanted(${_folder} _want)
		if(_want AND EXISTS "${CMAKE_SOURCE_DIR}/${_folder}/CMakeLists.txt")
			add_subdirectory(${_folder})
		endif()
	endforeach()
endmacro()

function(tarsinu_stage_rootfs)
	if(TARSINU_FUZZ OR TARSINU_SANITIZE)
		return()
	endif()
	file(GLOB_RECURSE rootfs_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/rootfs/*")
	get_property(targets GLOBAL PROPERTY TARSINU_INSTALLED_TARGETS)
	set(stamp "${CMAKE_BINARY_DIR}/rootfs.stamp")
	set(target_files "")
	foreach(t ${targets})
		list(APPEND target_files "$<TARGET_FILE:${t}>")
	endforeach()
	add_custom_command(OUTPUT "${stamp}"
		COMMAND "${CMAKE_SOURCE_DIR}/tools/stage-rootfs" "${CMAKE_BINARY_DIR}" "${TARSINU_ROOTFS_DIR}"
		COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
		DEPENDS ${targets} ${target_files} ${rootfs_files} "${CMAKE_SOURCE_DIR}/tools/stage-rootfs"
		COMMENT "Staging the root file system in ${TARSINU_ROOTFS_DIR}"
		VERBATIM)
	add_custom_target(rootfs ALL DEPENDS "${stamp}")
endfunction()
