#pragma once
// The one way both library wrappers let go of their library object.

#include <atomic>
#include <mutex>

#include "core/FixedString.h"
#include "records/KTAPIStruct.h"

// Logs the object out and takes it out of the wrapper under the request lock, then stops and
// deletes it without the lock: the reactor may still be in a callback that sends, which then
// gets an error instead of waiting for ever, and a request after this finds no object. 0.
template <typename Api>
int ReleaseLibrary(std::mutex& requestLock, Api*& held, std::atomic<bool>& hasApi,
                   const char* userID, const char* brokerID) {
    Api* api;
    {
        std::lock_guard<std::mutex> lock(requestLock);
        api = held;
        if (api == nullptr) return 0;
        CKTTraderLogoutReq logout;
        if (userID != nullptr) CopyFixedString<16>(logout.TraderNo, userID);
        if (brokerID != nullptr) CopyFixedString<8>(logout.MemberID, brokerID);
        api->ReqTraderLogout(0, &logout);
        held = nullptr;
        hasApi = false;
    }
    api->Stop();
    delete api;
    return 0;
}
