// Plain part of the platform layer: how a DDE service and topic appear on the D-Bus
// session bus. The client conversation (DdeMan.h) and any program that offers a
// service follow these rules; docs/host-link.md states them for other programs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lf {

// A name as one element of a bus name or object path: ASCII letters in lower case,
// digits kept (but for a digit at the start), every other byte, "_" among them, as
// "_" and two lower-case hex digits; "_" for an empty name. DDE names have no case,
// so "FETCHWELL" and "Fetchwell" give the same element.
std::string DdeNameElement(std::string_view Name);

// "org.linkfold.dde." followed by the service's element; empty when that is longer
// than a bus name may be (255 bytes).
std::string DdeBusName(std::string_view Service);
// "/org/linkfold/dde/" followed by the topic's element.
std::string DdeObjectPath(std::string_view Topic);

// The interface that the topic's object offers, and its one method: it takes the
// item as bytes (ay) and returns the reply as bytes (ay).
constexpr const char* DdeInterface = "org.linkfold.dde.Conversation";
constexpr const char* DdeRequestMethod = "Request";

// The longest item that a request carries, in bytes.
constexpr std::size_t DdeMaxItemLength = 65536;

// Time-outs in milliseconds.
struct TDdeTimeouts {
    // A request's wait for its reply.
    int Request = 10000;
    // Each call that opens a conversation (the name's owner, the topic's object).
    int Connect = 5000;
    // The wait for a started program to offer the service.
    int Start = 30000;
};

} // namespace lf
