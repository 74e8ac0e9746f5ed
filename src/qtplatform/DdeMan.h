// Qt part of the platform layer: the DDE client conversation, over the D-Bus session
// bus. A service and topic are a bus name and an object path (DdeManBus.h); a request
// is one call of the topic's Request method, the item going as bytes and the reply
// coming back as bytes. docs/host-link.md is the contract for the programs that
// offer a service.
#pragma once

#include "platform/DdeManBus.h"

#include <optional>
#include <string>

namespace lf {

enum class TDataMode {
    ddeAutomatic, // SetLink opens the conversation at once
    ddeManual, // it opens only when OpenLink is called
};

// One conversation with a service and topic. It is closed at the latest when the
// object goes. Needs the application object (a QCoreApplication) and runs on its
// thread.
//
// While it waits (for a reply, for a program it started), the thread handles its
// other events, painting and timers, but no user input: that waits until the
// conversation has its answer, so a user cannot start a second one meanwhile. A
// caller that filters input itself may let it through instead (SetUserInputInWaits).
class TDdeClientConv {
public:
    TDdeClientConv() = default;
    ~TDdeClientConv();
    TDdeClientConv(const TDdeClientConv&) = delete;
    TDdeClientConv& operator=(const TDdeClientConv&) = delete;

    TDataMode ConnectMode() const noexcept { return FConnectMode; }
    void SetConnectMode(TDataMode Value) noexcept { FConnectMode = Value; }

    // The program that OpenLink starts when no program offers the service: a path
    // taken whole, blanks included; empty for the program named by the service,
    // given the topic as its argument.
    const std::string& ServiceApplication() const noexcept { return FServiceApplication; }
    void SetServiceApplication(std::string Value) { FServiceApplication = std::move(Value); }

    // Whether the waits deliver user input at once rather than hold it back; a caller
    // that sets it must keep that input from starting anything (an event filter).
    bool UserInputInWaits() const noexcept { return FUserInputInWaits; }
    void SetUserInputInWaits(bool Value) noexcept { FUserInputInWaits = Value; }

    const std::string& DdeService() const noexcept { return FService; }
    const std::string& DdeTopic() const noexcept { return FTopic; }

    // Sets the service and topic, closing an open conversation. In automatic mode it
    // opens the new one and says whether that worked; in manual mode it is true.
    bool SetLink(const std::string& Service, const std::string& Topic);

    // Opens the conversation: true when a program on the bus offers the service and
    // the topic. When none does, starts ServiceApplication once, waits until it
    // offers the service, ends, or the start time-out passes, and tries once more.
    bool OpenLink();
    void CloseLink();
    bool Connected() const noexcept { return !FPeer.empty(); }

    // Requests Item and returns the reply's text up to its first NUL byte. Nothing
    // ("no data") without an open conversation, for an error reply, a reply of
    // another type or no reply within the request time-out, and for an item that
    // cannot be carried (a NUL byte in it, or longer than DdeMaxItemLength), which
    // is never sent.
    std::optional<std::string> RequestData(const std::string& Item);

private:
    bool Connect();
    bool WaitForService(const std::string& BusName);

    TDataMode FConnectMode = TDataMode::ddeAutomatic;
    bool FUserInputInWaits = false;
    std::string FServiceApplication;
    std::string FService;
    std::string FTopic;
    std::string FPeer; // the unique bus name of the program we talk to
};

// The time-outs that every conversation uses. Tests may shorten them; a time-out
// longer than the standard one is cut down to it.
TDdeTimeouts DdeTimeouts() noexcept;
void SetDdeTimeouts(const TDdeTimeouts& Value) noexcept;

} // namespace lf
