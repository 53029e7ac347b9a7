#pragma once

#include <string>

#include "kernel/ClientBase.h"

// Opens the multicast channel of a location "scheme://interface$group:port": a UDP
// socket bound to the group and the port and joined to the group on the interface
// ("ANY" for any interface, else a dotted local IPv4 address), taking the group's
// datagrams only.
class CMultiClient : public CClientBase {
  public:
    static constexpr int kClientReceiveBuffer = 65536;

    // A new CMultiChannel owned by the caller. A failing step raises CRuntimeError
    // with the step's text; a host part without '$' raises CRuntimeError "Invalid
    // multicast location".
    CChannel* Connect(CServiceName* name) override;

    // The group text of the last connect.
    const std::string& GetGroup() const { return m_Group; }

  private:
    std::string m_Group;
};
