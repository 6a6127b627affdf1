// What the Windows tests (windows_test.sh) need done from inside Windows,
// which a Linux shell cannot do to a program under Wine:
//
//   windows_probe hold FILE -- PROGRAM ARGS...
//       runs PROGRAM while FILE is open here for reading and writing without
//       delete sharing, as an editor or the simulator may hold a netlist;
//       exits with PROGRAM's status.
//   windows_probe break DIRECTORY -- PROGRAM ARGS...
//       starts PROGRAM in a process group of its own on this console, waits
//       until a temporary file of railfix (.*.railfix-*) shows in
//       DIRECTORY, then sends the group Ctrl-Break; prints "interrupted" or
//       "finished first", and exits with PROGRAM's status.
//   windows_probe alone -- PROGRAM ARGS...
//       runs PROGRAM on a console of its own, as Explorer starts a console
//       program (a double-click, files dropped on it), but with this probe's
//       standard handles; exits with PROGRAM's status.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// The command line of PROGRAM ARGS..., each word quoted as the C runtime
// takes it apart again.
std::wstring commandLine(int argc, wchar_t** argv, int first) {
  std::wstring line;
  for (int i = first; i < argc; ++i) {
    if (!line.empty()) line += L' ';
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t* c = argv[i]; *c != L'\0'; ++c) {
      if (*c == L'\\') {
        ++backslashes;
        continue;
      }
      if (*c == L'"')
        line.append(2 * backslashes + 1, L'\\');
      else
        line.append(backslashes, L'\\');
      backslashes = 0;
      line += *c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
  }
  return line;
}

bool start(std::wstring line, DWORD flags, PROCESS_INFORMATION& process) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                        &process)) {
    std::fprintf(stderr, "windows_probe: cannot start the program: error %lu\n", ::GetLastError());
    return false;
  }
  return true;
}

int finish(PROCESS_INFORMATION& process) {
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

bool temporaryFileIn(const std::wstring& directory) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW((directory + L"\\.*.railfix-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  return true;
}

int hold(int argc, wchar_t** argv) {
  const HANDLE file = ::CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "windows_probe: cannot open the file to hold: error %lu\n", ::GetLastError());
    return 125;
  }
  PROCESS_INFORMATION process{};
  if (!start(commandLine(argc, argv, 4), 0, process)) return 125;
  const int status = finish(process);
  ::CloseHandle(file);
  return status;
}

int interrupt(int argc, wchar_t** argv) {
  // A console to share with the program: Ctrl-Break goes to the process
  // groups of one console.
  if (::GetConsoleWindow() == nullptr) ::AllocConsole();
  PROCESS_INFORMATION process{};
  if (!start(commandLine(argc, argv, 4), CREATE_NEW_PROCESS_GROUP, process)) return 125;
  bool seen = false;
  for (int waited = 0; waited < 20000 && !seen; waited += 5) {
    if (::WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) break;
    seen = temporaryFileIn(argv[2]);
    if (!seen) ::Sleep(5);
  }
  if (seen && !::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId)) {
    std::fprintf(stderr, "windows_probe: cannot send Ctrl-Break: error %lu\n", ::GetLastError());
  }
  const int status = finish(process);
  std::printf("%s\n", seen ? "interrupted" : "finished first");
  return status;
}

int alone(int argc, wchar_t** argv) {
  PROCESS_INFORMATION process{};
  if (!start(commandLine(argc, argv, 3), CREATE_NEW_CONSOLE, process)) return 125;
  return finish(process);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 5 && std::wcscmp(argv[3], L"--") == 0) {
    if (std::wcscmp(argv[1], L"hold") == 0) return hold(argc, argv);
    if (std::wcscmp(argv[1], L"break") == 0) return interrupt(argc, argv);
  }
  if (argc >= 4 && std::wcscmp(argv[1], L"alone") == 0 && std::wcscmp(argv[2], L"--") == 0) return alone(argc, argv);
  std::fprintf(stderr,
               "usage: windows_probe hold FILE -- PROGRAM ARGS... | break DIRECTORY -- PROGRAM ARGS... |"
               " alone -- PROGRAM ARGS...\n");
  return 125;
}
