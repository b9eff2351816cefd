#include "windows/integrity_level.h"

#include <vector>

#include "window/texts.h"
#include "windows/owned_handles.h"

namespace tippomat::win32 {

std::optional<DWORD> integrityLevelOf(HANDLE process) {
    HANDLE token = nullptr;
    if (OpenProcessToken(process, TOKEN_QUERY, &token) == FALSE) {
        return std::nullopt;
    }
    const OwnedHandle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
    if (size < sizeof(TOKEN_MANDATORY_LABEL)) {
        return std::nullopt;
    }
    std::vector<BYTE> buffer(size);
    if (GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size) == FALSE) {
        return std::nullopt;
    }
    const PSID sid = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
    if (IsValidSid(sid) == FALSE || *GetSidSubAuthorityCount(sid) == 0) {
        return std::nullopt;
    }
    return *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1U);
}

std::optional<DWORD> integrityLevelOfWindow(HWND window) {
    DWORD processId = 0;
    if (window == nullptr || GetWindowThreadProcessId(window, &processId) == 0) {
        return std::nullopt;
    }
    const OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (process == nullptr) {
        return std::nullopt;
    }
    return integrityLevelOf(process.get());
}

std::u16string privilegeProblem(std::optional<DWORD> foreground, std::optional<DWORD> own) {
    if (!foreground || !own || *foreground <= *own) {
        return {};
    }
    return texts::windowsHigherPrivilege();
}

}  // namespace tippomat::win32
