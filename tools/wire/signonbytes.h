#pragma once

// The parts of the bot's sign-on that a server needs, in the bot's bytes, for the programs
// that log in as the bot does: the command-line peer and the benchmark's floor. Plain C++
// with no Qt, so the floor stays a program without it; byte strings are hex, spaces
// ignored.
namespace SignOnBytes {

// The login packet's number: the bot's carries 2000.
constexpr unsigned short LoginSequence = 2000;
constexpr const char ClientIdentity[] = "ICQ Inc. - Product of ICQ (TM).2000b.4.60.1.3278.85";
// The login packet's version fields after the identity: (type, value) of each 16-bit TLV,
// then the build as a 32-bit TLV, the language and the country.
struct ShortTlv
{
    unsigned short type;
    unsigned short value;
};
constexpr ShortTlv LoginVersions[] = {
    {0x0016, 0x010A}, {0x0017, 0x0005}, {0x0018, 0x003C}, {0x0019, 0x0001}, {0x001A, 0x0CCE}};
constexpr unsigned short BuildType = 0x0014;
constexpr unsigned BuildNumber = 0x00000055;
constexpr const char Language[] = "en";
constexpr const char Country[] = "us";

constexpr const char ServiceVersions[] =
    "00010003 00020001 00030001 00150001 00040001 00060001 00090001 000A0001";
constexpr const char RateAcknowledge[] = "00010002000300040005";
constexpr const char ClientReady[] =
    "00010003 0110028A 00020001 0101028A 00030001 0110028A 00150001 0110028A"
    "00040001 0110028A 00060001 0110028A 00090001 0110028A 000A0001 0110028A";
// The status set at sign-on: online.
constexpr unsigned InitialStatus = 0x00030000;
// Direct-connection information of a status change: no address, port 25756, protocol 8.
constexpr const char DirectConnectionInfo[] = "00000000 0000649C 00 0008 4B4F5256 00000050 00000003"
                                              "42BE2E41 42BE2EB1 42BE2E39 0000";
// The request id of the own-information request sent after client ready: its answer
// shows that the server has handled client ready, so the number is online there.
constexpr unsigned SignOnCheckRequest = 0x00004B21;

} // namespace SignOnBytes
