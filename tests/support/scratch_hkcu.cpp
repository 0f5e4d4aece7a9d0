/*
 * Gives each test its own view of HKEY_CURRENT_USER. The constructor either clears the game's tree
 * in a throwaway Wine prefix or redirects the root to a fresh scratch key, and an empty scratch_
 * marks the first case for the other methods. Seeding goes through this process's API calls and so
 * through the redirection, while exports run reg.exe in a process of its own, which does not see
 * it; realKey and exportKey translate the paths on the way in and out.
 */
#include "scratch_hkcu.h"

#include "file_bytes.h"
#include "unique_handle.h"
#include "win32/unique_hkey.h"
#include "win32/wide_text.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace furnelle::test {

namespace fs = std::filesystem;
using profile::win32::Narrow;
using profile::win32::UniqueHkey;
using profile::win32::Wide;

namespace {

const wchar_t kGameTree[] = L"Software\\Epic MegaGames";

// Takes the status as returned, since the registry functions hand back their error code instead of
// setting the last error.
void Check(LSTATUS status, const char *what)
{
    if (status != ERROR_SUCCESS)
        throw std::runtime_error(std::string(what) + " failed with error " +
                                 std::to_string(status));
}

std::wstring Quoted(const std::wstring &argument)
{
    return L"\"" + argument + L"\"";
}

// Runs reg.exe with its output sent to NUL, and returns its exit code.
DWORD RunReg(const std::wstring &arguments)
{
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        throw std::runtime_error("no system directory");
    // The full path keeps the program search path out of the choice of reg.exe.
    const std::wstring program = std::wstring(system, length) + L"\\reg.exe";
    // CreateProcessW may write to the command line, so it needs a modifiable buffer.
    std::wstring command = Quoted(program) + L" " + arguments;

    // The child can use the NUL handle only if it is inheritable and CreateProcessW is told to
    // pass handles on.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const UniqueHandle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                       0, nullptr));
    if (!nul.valid())
        throw std::runtime_error("cannot open NUL");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.get();
    startup.hStdOutput = nul.get();
    startup.hStdError = nul.get();
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &info))
        throw std::runtime_error("cannot start " + Narrow(program));
    const UniqueHandle process(info.hProcess);
    const UniqueHandle thread(info.hThread);
    WaitForSingleObject(process.get(), INFINITE);
    // If the exit code cannot be read, this 1 reports a failure.
    DWORD code = 1;
    GetExitCodeProcess(process.get(), &code);
    return code;
}

} // namespace

bool UnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this name; the one in Windows does not.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

ScratchHkcu::ScratchHkcu()
{
    // Only ctest's throwaway prefix says so; a test binary started by hand under someone's own
    // ~/.wine must not clear their game keys.
    const char *throwaway = std::getenv("FURNELLE_TEST_THROWAWAY_PREFIX");
    if (UnderWine() && throwaway != nullptr && std::string(throwaway) == "1") {
        RegDeleteTreeW(HKEY_CURRENT_USER, kGameTree);
        return;
    }
    static std::atomic<unsigned> count{0};
    // The process id keeps processes apart and the counter keeps tests in one process apart: the
    // first in process 4120 gets Software\Furnelle-test\4120-0.
    scratch_ = L"Software\\Furnelle-test\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(count++);
    // Both keys are made before the redirection, while paths still start at the real
    // HKEY_CURRENT_USER.
    UniqueHkey target;
    Check(RegCreateKeyExW(HKEY_CURRENT_USER, scratch_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_ALL_ACCESS, nullptr, target.Out(), nullptr),
          "creating the scratch key");
    // Every user's registry has Software; a Registry that had to make it would be a surprise.
    UniqueHkey software;
    Check(RegCreateKeyExW(target.Get(), L"Software", 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_ALL_ACCESS, nullptr, software.Out(), nullptr),
          "creating Software in the scratch key");
    // The override keeps its own handle, so ours may close.
    Check(RegOverridePredefKey(HKEY_CURRENT_USER, target.Get()), "redirecting HKEY_CURRENT_USER");
}

ScratchHkcu::~ScratchHkcu()
{
    if (!redirected()) {
        RegDeleteTreeW(HKEY_CURRENT_USER, kGameTree);
        return;
    }
    // This must come first: scratch_ is a path under the real root and would otherwise be looked
    // up inside the scratch key itself.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, scratch_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, scratch_.c_str());
    // Fails, as it should, while another test process still has its scratch key there.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Furnelle-test");
}

std::string ScratchHkcu::realKey(const std::string &key) const
{
    if (!redirected())
        return key;
    // HKCU\Software\X becomes HKCU\Software\Furnelle-test\4120-0\Software\X. The key has to begin
    // with HKCU, whose four characters are replaced.
    const std::string rest = key.substr(std::string("HKCU").size());
    return "HKCU\\" + Narrow(scratch_) + rest;
}

std::string ScratchHkcu::exportRaw(const std::string &key) const
{
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
        throw std::runtime_error("no temporary directory");
    const fs::path file = fs::path(std::wstring(temp, length)) /
                          (L"furnelle-export-" + std::to_wstring(GetCurrentProcessId()) + L".reg");
    // A file left by an earlier process with the same id must not be taken for this export.
    fs::remove(file);
    const DWORD status =
        RunReg(L"export " + Quoted(Wide(realKey(key))) + L" " + Quoted(file.wstring()) + L" /y");
    // Any nonzero exit counts as a missing key.
    if (status != 0)
        return {};
    std::string bytes = ReadFile(file);
    fs::remove(file);
    return bytes;
}

RegKeys ScratchHkcu::exportKey(const std::string &key) const
{
    const std::string bytes = exportRaw(key);
    if (bytes.empty())
        return {};
    RegKeys keys = ParseRegExport(bytes);
    if (!redirected())
        return keys;
    // Print the keys as the Registry's callers see them, from the redirected root.
    const std::string real_root = "HKEY_CURRENT_USER\\" + Narrow(scratch_);
    RegKeys seen;
    for (auto &[path, values] : keys) {
        if (!path.starts_with(real_root))
            throw std::runtime_error("reg export left the scratch key: " + path);
        // Cutting the real root from a path that ends in 4120-0\Software leaves \Software, which
        // gives HKEY_CURRENT_USER\Software.
        seen["HKEY_CURRENT_USER" + path.substr(real_root.size())] = std::move(values);
    }
    return seen;
}

// An existing key is opened rather than replaced, so its other values stay. Type and bytes go to
// the API unconverted.
void ScratchHkcu::seed(const std::string &key, const std::vector<RegValue> &values) const
{
    UniqueHkey hkey;
    Check(RegCreateKeyExW(HKEY_CURRENT_USER, Wide(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_ALL_ACCESS, nullptr, hkey.Out(), nullptr),
          "creating a key to seed");
    for (const RegValue &value : values)
        Check(RegSetValueExW(hkey.Get(), Wide(value.name).c_str(), 0, value.type,
                             reinterpret_cast<const BYTE *>(value.bytes.data()),
                             static_cast<DWORD>(value.bytes.size())),
              "seeding a value");
}

} // namespace furnelle::test
