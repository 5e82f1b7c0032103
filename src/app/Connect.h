// Playing at a `tuk server`: the hall, the client, its views and the rooms' tables over the
// network link (docs/network.md). `tuk play --connect HOST:PORT` and `tuk connect HOST:PORT` run it;
// tls://HOST:PORT speaks TLS, the server's certificate checked against HOST.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "net/RemoteSession.h"

namespace app {

struct ConnectArgs {
    std::string address;  // HOST:PORT, or tls://HOST:PORT
    std::string ca;       // the CA certificates a TLS server is checked against (else the system's)
    std::string nick = "me";
    int width = 1364;
    int height = 768;
    bool fullscreen = false;
    bool headless = false;  // no window and no views; the seat plays by its hint
    double seconds = 30;    // how long a headless run plays
    std::string profile;
    // Straight to a room after the welcome ("ordinary", "match", or a box by its number) instead
    // of the hall; --headless always goes to one (the ordinary room unless told).
    std::string room;
    uint32_t box = 0;
    // A game box of this many rounds made at once (and entered), its number printed.
    int newBox = 0;
    // Look on at a table of that room ("TABLE" or "TABLE:CHAIR") instead of sitting; "" sits.
    std::string lookOn;
    // The account's secret: a password the person gives (asked on the terminal when
    // askPassword), else the random one the profile keeps for the server (net::ProfileSecret),
    // and for each server a redirect leads to.
    std::string password;
    bool askPassword = false;
};

// "TABLE" or "TABLE:CHAIR" (chair 0..4) into its parts, the chair kInvalidChairId when not given;
// false when it is neither.
bool ParseLookOn(const std::string& text, host::TableId& table, host::ChairId& chair);

// --password on `connect` and `play --connect`: a value given with it, or asked for on the
// terminal (echo off) when it comes without one.
void AddPasswordOption(CLI::App& sub, ConnectArgs& a);
// The secret the session logs in with: the password, else the profile's for the server (the
// profile folder already set). False, told on stderr, when a password was asked and none typed.
bool ResolveSecret(const ConnectArgs& a, net::ConnectOptions& o, const char* command);

// The exit code: 0 after a normal end, 1 when the server was not reached or the session failed,
// 2 for a bad address, CA file or profile.
int RunConnect(const ConnectArgs& args);

}  // namespace app
