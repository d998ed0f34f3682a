// The running process: its id, its program and the modules loaded into it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hestora::platform {

std::uint32_t GetCurrentProcessId();

// Full path of the program file; empty when it cannot be found out.
std::string GetProgramPath();

// The name the program was started by, without its folder ("hestora"), for
// the start of the lines it writes to stderr.
const char* ProgramName();

// Full path of the loaded module (the program or a shared library) that the
// short name stands for: its file name, ignoring case, either whole, or up to
// its first '.', each with or without a leading "lib" ("MVKLOG" names
// ".../libmvklog.so.1"). Empty when no loaded module has that name.
std::string FindLoadedModule(std::string_view shortName);

}  // namespace hestora::platform
