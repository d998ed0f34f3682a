/*
 * Turns the JSON text of a scenario into a SimBus with its devices, faults and power events.
 * LoadScenario reads the file within a size bound and hands the text to LoadScenarioText, which
 * walks the document through Field objects. The readers check which keys are allowed, take
 * defaults for optional ones and build the device or fault. A wrong value throws a BusConfigError
 * naming its place, so the caller gets a whole bus or none. Device names are collected in one set
 * for the whole scenario, and relative file paths start from the scenario's folder.
 */
#include "platform/devices/sim/scenario.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include "platform/core/last_error.h"
#include "platform/device_ids.h"
#include "platform/devices/dfu_driver.h"
#include "platform/devices/sim/firmware_image.h"
#include "platform/devices/sim/sim_classic_device.h"
#include "platform/devices/sim/sim_dfu_device.h"
#include "platform/devices/sim/sim_hid_device.h"
#include "platform/devices/sim/sim_talvio2_device.h"
#include "platform/devices/sim/sim_trx3_device.h"
#include "platform/devices/sim/sim_trx_recorder.h"

namespace hestora::devices::sim {

namespace {

using nlohmann::json;

// One value of the file with its place in it ("devices[0].firmware"), so that
// every complaint names the field.
class Field {
 public:
  // The value and the origin are held by reference, so the JSON document and the origin text must
  // outlive this Field and those made from it. The place is a copy, as it is put together anew for
  // each child.
  Field(const json& value, std::string where, const std::string& origin)
      : m_value(value), m_where(std::move(where)), m_origin(origin) {}

  // Ends the load by throwing. A repeated name in the first device of a.json reads: scenario
  // a.json: devices[0].name: "x" is used twice.
  [[noreturn]] void Fail(const std::string& what) const {
    throw BusConfigError("scenario " + m_origin + ": " + (m_where.empty() ? "top level" : m_where) + ": " + what);
  }

  const json& Value() const { return m_value; }

  // An object whose keys are all among `allowed`.
  void ExpectObject(std::initializer_list<const char*> allowed) const {
    if (!m_value.is_object()) Fail("expected an object");
    for (const auto& [key, value] : m_value.items()) {
      bool known = false;
      for (const char* name : allowed) known = known || key == name;
      // Fails through the child, so that the message names the unknown key itself and not just the
      // object around it.
      if (!known) Child(key).Fail("unknown field");
    }
  }

  // False for a value that is not an object. A key whose value is null counts as present, and the
  // typed readers then refuse the null.
  bool Has(const char* key) const { return m_value.contains(key); }

  // A missing key gives a null value, not an error. The typed reader called on it then fails with
  // the key's place, which is how required fields are enforced: they are read without asking Has
  // first.
  Field Child(const std::string& key) const {
    // Static, because the returned Field keeps a reference to it.
    static const json kNull;
    const auto it = m_value.find(key);
    return Field(it != m_value.end() ? *it : kNull, Join(key), m_origin);
  }

  std::vector<Field> Items() const {
    if (!m_value.is_array()) Fail("expected an array");
    std::vector<Field> items;
    // The index becomes part of the place, so the items of "devices" are "devices[0]",
    // "devices[1]" and so on.
    for (std::size_t i = 0; i < m_value.size(); ++i)
      items.emplace_back(m_value[i], m_where + "[" + std::to_string(i) + "]", m_origin);
    return items;
  }

  std::string String() const {
    if (!m_value.is_string()) Fail("expected a string");
    return m_value.get<std::string>();
  }

  bool Bool() const {
    if (!m_value.is_boolean()) Fail("expected true or false");
    return m_value.get<bool>();
  }

  // Bytes written as hex digits, two per byte.
  std::vector<std::uint8_t> HexBytes() const {
    const std::string hex = String();
    // The position in the message counts from 0.
    if (const std::size_t bad = hex.find_first_not_of("0123456789abcdefABCDEF"); bad != std::string::npos)
      Fail("\"" + hex.substr(bad, 1) + "\" at position " + std::to_string(bad) + " is not a hex digit");
    if (hex.size() % 2 != 0) Fail("expected an even number of hex digits, not " + std::to_string(hex.size()));
    std::vector<std::uint8_t> bytes;
    // The checks above leave only whole pairs of hex digits, so stoul has nothing to refuse:
    // "0AFF" gives 0x0A and 0xFF. An empty text gives no bytes.
    for (std::size_t i = 0; i < hex.size(); i += 2)
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
  }

  // A non-negative integer up to `max`, as a number or as "0x..." text.
  // Text is hex only with its prefix: "0410" must not pass as octal 264.
  std::uint64_t Unsigned(std::uint64_t max) const {
    std::uint64_t number = 0;
    // The JSON parser marks a plain non-negative integer as unsigned. Values such as -1 or 1.5 are
    // of other number types and end in the last branch.
    if (m_value.is_number_unsigned()) {
      number = m_value.get<std::uint64_t>();
    } else if (m_value.is_string()) {
      const std::string text = m_value.get<std::string>();
      // Needs at least one digit after the prefix, so "0x" alone is refused. Checking all digits
      // here also keeps out the signs and spaces that stoull would accept.
      const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
                       text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
      std::size_t used = 0;
      if (hex) {
        try {
          number = std::stoull(text, &used, 16);
        } catch (const std::exception&) {
          // A value beyond 64 bits makes stoull throw. With `used` at 0 it gets the same complaint
          // as a text that is not hex.
          used = 0;
        }
      }
      if (used == 0 || used != text.size()) Fail("expected a non-negative integer, not \"" + text + "\"");
    } else {
      Fail("expected a non-negative integer");
    }
    // Callers pass the largest value of their target type or less, so the casts they make
    // afterwards lose nothing.
    if (number > max) Fail("expected at most " + std::to_string(max) + ", not " + std::to_string(number));
    return number;
  }

 private:
  std::string Join(const std::string& key) const { return m_where.empty() ? key : m_where + "." + key; }

  const json& m_value;
  std::string m_where;
  const std::string& m_origin;
};

// About 31 years: a waiting bus turns its times into nanoseconds of the
// system's clocks, which hold no more than 292 years.
constexpr std::uint64_t kMaxTime = 1'000'000'000'000;
constexpr std::uint64_t kMaxFirmware = 64u << 20;  // far above any image, far below trouble

// A device or a pipe would be read for ever, and a huge file whole. Returns
// what is wrong with the file, or an empty text when `bytes` holds it.
std::string ReadBoundedFile(const std::filesystem::path& path, std::uint64_t limit, std::string& bytes) {
  std::error_code error;
  // status() follows symbolic links, so a link to a regular file is accepted and a link to a
  // folder is refused as a folder.
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) return "cannot be read";
  if (std::filesystem::is_directory(status)) return "is a folder, not a file";
  if (!std::filesystem::is_regular_file(status)) return "is not a regular file";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot be read";
  // Counted while reading, as the file may grow after the look at it.
  bytes.clear();
  char chunk[1 << 16];
  // The last chunk is usually shorter than the buffer: read() then reports failure although
  // gcount() is above 0, and its bytes must still be taken. The next pass reads nothing and ends
  // the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    // Checked before the append, so `bytes` does not grow past the limit. A file of exactly
    // `limit` bytes passes.
    if (bytes.size() + static_cast<std::size_t>(in.gcount()) > limit)
      return "is larger than " + std::to_string(limit) + " bytes";
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  // The loop ends in the same way at the end of the file and on a read error; the bad bit tells
  // the two apart.
  if (in.bad()) return "cannot be read";
  return {};
}

// The limit is the one of a "length" firmware.
std::vector<std::uint8_t> ReadFirmwareFile(const Field& field, const std::filesystem::path& path) {
  std::string bytes;
  if (const std::string fault = ReadBoundedFile(path, kMaxFirmware, bytes); !fault.empty())
    field.Fail(path.string() + " " + fault);
  return {bytes.begin(), bytes.end()};
}

// Builds a firmware image from one of three forms: a file, a length with an optional fill byte, or
// hex digits. The file is looked for from `base`, the folder of the scenario.
std::vector<std::uint8_t> ReadFirmware(const Field& field, const std::filesystem::path& base) {
  field.ExpectObject({"file", "length", "fill", "hex"});
  // Each present form adds 1, so an empty object gives 0 and "file" together with "hex" gives 2;
  // both are refused.
  const int forms = field.Has("file") + field.Has("length") + field.Has("hex");
  if (forms != 1) field.Fail("expected exactly one of \"file\", \"length\" or \"hex\"");
  if (field.Has("file")) {
    if (field.Has("fill")) field.Child("fill").Fail("only goes with \"length\"");
    // Joining paths with "/" lets an absolute file name replace `base` altogether.
    return ReadFirmwareFile(field.Child("file"), base / field.Child("file").String());
  }
  if (field.Has("hex")) {
    if (field.Has("fill")) field.Child("fill").Fail("only goes with \"length\"");
    return field.Child("hex").HexBytes();
  }
  const auto length = field.Child("length").Unsigned(kMaxFirmware);
  // Without "fill" the bytes are 0xFF; {"length": 4, "fill": 0} gives four zero bytes.
  const auto fill = field.Has("fill") ? field.Child("fill").Unsigned(0xFF) : 0xFF;
  return std::vector<std::uint8_t>(length, static_cast<std::uint8_t>(fill));
}

// How often a fault strikes: a count, or "always" (none).
std::optional<std::uint32_t> ReadTimes(const Field& times) {
  // Any other text goes on to Unsigned, so "0x2" means two times and "twice" is refused.
  if (times.Value() == "always") return std::nullopt;
  return static_cast<std::uint32_t>(times.Unsigned(0xFFFFFFFF));
}

// A system error code that a fault gives; 0 would be success.
std::uint32_t ReadError(const Field& error) {
  const auto code = static_cast<std::uint32_t>(error.Unsigned(0xFFFFFFFF));
  if (code == 0) error.Fail("0 is success, not an error");
  return code;
}

// Reads one fault of a DFU device. "wrongByte" and "wrongLength" apply to uploads alone, so their
// request is set here; "fail" and "leave" must name the request they strike.
Fault ReadFault(const Field& field) {
  field.ExpectObject({"kind", "request", "block", "times", "error", "offset", "length"});
  Fault fault;
  const Field kind = field.Child("kind");
  const std::string kindName = kind.String();
  if (kindName == "fail")
    fault.kind = Fault::Kind::fail;
  else if (kindName == "wrongByte")
    fault.kind = Fault::Kind::wrongByte;
  else if (kindName == "wrongLength")
    fault.kind = Fault::Kind::wrongLength;
  else if (kindName == "leave")
    fault.kind = Fault::Kind::leave;
  else
    kind.Fail("expected \"fail\", \"wrongByte\", \"wrongLength\" or \"leave\", not \"" + kindName + "\"");

  const bool onUpload = fault.kind == Fault::Kind::wrongByte || fault.kind == Fault::Kind::wrongLength;
  if (onUpload) {
    fault.request = platform::dfu::Request::upload;
    // The request may be spelled out for these kinds, but only as "upload"; anything else is
    // refused, not silently replaced.
    if (field.Has("request") && field.Child("request").String() != "upload")
      field.Child("request").Fail("\"" + kindName + "\" only applies to \"upload\"");
  } else {
    const Field request = field.Child("request");
    const std::string name = request.String();
    if (!platform::dfu::RequestFromName(name, fault.request))
      request.Fail("expected \"reset\", \"download\", \"upload\", \"getstatus\" or \"clrstatus\", not \"" + name +
                   "\"");
  }
  // Without "block" or "times" the fault keeps the defaults of the Fault type.
  if (field.Has("block")) fault.block = static_cast<std::uint16_t>(field.Child("block").Unsigned(0xFFFF));
  if (field.Has("times")) fault.times = ReadTimes(field.Child("times"));
  // The key list at the top admits the keys of all four kinds. This check refuses a key that
  // belongs to another kind, which would otherwise be dropped without a word.
  auto only = [&](const char* key, bool allowed) {
    if (field.Has(key) && !allowed) field.Child(key).Fail("does not apply to \"" + kindName + "\"");
  };
  only("error", fault.kind == Fault::Kind::fail);
  only("offset", fault.kind == Fault::Kind::wrongByte);
  only("length", fault.kind == Fault::Kind::wrongLength);
  if (field.Has("error")) fault.error = ReadError(field.Child("error"));
  // Required for this kind, as a missing offset is null and fails in Unsigned. The offset is the
  // index of a byte and so ends one below kBlockSize, while a length may be the full kBlockSize.
  if (fault.kind == Fault::Kind::wrongByte)
    fault.offset = field.Child("offset").Unsigned(platform::dfu::kBlockSize - 1);
  if (fault.kind == Fault::Kind::wrongLength) fault.length = field.Child("length").Unsigned(platform::dfu::kBlockSize);
  return fault;
}

// A DFU device's faults and busy answers (also a microphone's DFU mode's).
void ReadDfuBehaviour(const Field& field, SimDfuDevice& device) {
  if (field.Has("faults"))
    for (const Field& fault : field.Child("faults").Items()) device.AddFault(ReadFault(fault));
  // Either field is enough to set the busy answers. "pollTimeout" alone gives one busy poll with
  // that time, "busyPolls" alone gives that many with a time of 0.
  if (field.Has("pollTimeout") || field.Has("busyPolls")) {
    const auto pollTimeout =
        field.Has("pollTimeout") ? field.Child("pollTimeout").Unsigned(platform::dfu::kMaxPollTimeoutField) : 0;
    const auto polls = field.Has("busyPolls") ? field.Child("busyPolls").Unsigned(0xFFFFFFFF) : 1;
    device.SetBusy(std::chrono::milliseconds(pollTimeout), static_cast<std::uint32_t>(polls));
  }
}

std::shared_ptr<SimDevice> ReadDfuDevice(const Field& field, const std::string& name,
                                         const std::filesystem::path& base) {
  // The port, the stay and "openError" are merely allowed here. ReadDevice reads them, in the same
  // way for the devices it gets back from the readers.
  field.ExpectObject({"type", "name", "port", "vendorId", "productId", "arriveAt", "leaveAt", "openError", "firmware",
                      "faults", "pollTimeout", "busyPolls"});
  // Without "firmware" the device starts with an empty image.
  std::vector<std::uint8_t> firmware;
  if (field.Has("firmware")) firmware = ReadFirmware(field.Child("firmware"), base);
  // Ids that are left out come from the first entry of kDfuDriverDevices, each on its own: giving
  // only "productId" keeps that entry's vendor.
  const auto vendor =
      field.Has("vendorId") ? field.Child("vendorId").Unsigned(0xFFFF) : ids::kDfuDriverDevices[0].vendor;
  const auto product =
      field.Has("productId") ? field.Child("productId").Unsigned(0xFFFF) : ids::kDfuDriverDevices[0].product;
  auto device = std::make_shared<SimDfuDevice>(name, std::move(firmware), static_cast<std::uint16_t>(vendor),
                                               static_cast<std::uint16_t>(product));
  ReadDfuBehaviour(field, *device);
  return device;
}

// UTF-8 text as the UTF-16 a HID string descriptor holds.
std::u16string Utf16(const Field& field) {
  const std::string text = field.String();
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    // The top bits of the lead byte give the length: below 0x80 one byte, 110xxxxx two, 1110xxxx
    // three. Four-byte characters lie outside the basic plane and would need two UTF-16 units, so
    // they get 0 and are refused, as is a character that the end of the text cuts off.
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 0;
    if (length == 0 || i + length > text.size()) field.Fail("expected UTF-8 text of the basic plane");
    std::uint32_t code = length == 1 ? lead : lead & (length == 2 ? 0x1F : 0x0F);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      // Each further byte of a character must have the form 10xxxxxx.
      if ((next >> 6) != 0x2) field.Fail("expected UTF-8 text of the basic plane");
      // Each further byte adds six bits. For C3 A9 the lead leaves 3, and 3 << 6 | 0x29 is 0xE9,
      // the letter e with an acute accent.
      code = code << 6 | (next & 0x3F);
    }
    out.push_back(static_cast<char16_t>(code));
    i += length;
  }
  return out;
}

// A time in whole milliseconds. kMaxTime fits easily into the signed count, so the cast cannot
// turn it negative.
std::chrono::milliseconds Time(const Field& field) {
  return std::chrono::milliseconds(static_cast<std::int64_t>(field.Unsigned(kMaxTime)));
}

// An input report that one of the device's collections takes.
std::vector<std::uint8_t> ReadInputReport(const Field& field, const SimHidDevice& device) {
  std::vector<std::uint8_t> report = field.HexBytes();
  // Checked while loading, so that a report the device could not deliver is refused with its place
  // in the file. The device must exist by then, because its collections decide which ids and
  // lengths are taken.
  if (!device.CollectionOf(report))
    field.Fail("no collection takes an input report of " + std::to_string(report.size()) + " bytes" +
               (report.empty() ? "" : " with id " + std::to_string(report[0])));
  return report;
}

// Reads a fault common to the simulated HID devices. The kind is read first, and each kind then
// checks its own list of keys, so a key of another kind is an unknown field.
void ReadHidFault(const Field& field, SimHidDevice& device) {
  const Field kind = field.Child("kind");
  const std::string name = kind.String();
  // A lambda, so that "error" is read only for the two kinds that use it and after their keys were
  // checked. Without the field the code is ERROR_GEN_FAILURE.
  auto error = [&] { return field.Has("error") ? ReadError(field.Child("error")) : platform::ERROR_GEN_FAILURE; };
  if (name == "readError") {
    field.ExpectObject({"kind", "report", "error"});
    device.FailReadAt(static_cast<std::uint32_t>(field.Child("report").Unsigned(0xFFFFFFFF)), error());
  } else if (name == "leave") {
    field.ExpectObject({"kind", "report"});
    device.LeaveAt(static_cast<std::uint32_t>(field.Child("report").Unsigned(0xFFFFFFFF)));
  } else if (name == "writeError") {
    field.ExpectObject({"kind", "write", "error"});
    // Stays empty when the file names no write. 0 could not stand for that, as it is accepted as a
    // number.
    std::optional<std::uint32_t> write;
    if (field.Has("write")) write = static_cast<std::uint32_t>(field.Child("write").Unsigned(0xFFFFFFFF));
    device.FailWrites(error(), write);
  } else if (name == "replyDelay") {
    field.ExpectObject({"kind", "delay"});
    device.SetReplyDelay(Time(field.Child("delay")));
  } else {
    kind.Fail("expected \"readError\", \"leave\", \"writeError\" or \"replyDelay\", not \"" + name + "\"");
  }
}

// The ids and version number a HID device's fields give, over `defaults`.
HidAttributes ReadAttributes(const Field& field, HidAttributes defaults) {
  // Overwrites a default only when the field is there: with just "productId" given, the vendor and
  // the version stay as the caller set them.
  const auto read = [&](const char* name, std::uint16_t& value) {
    if (field.Has(name)) value = static_cast<std::uint16_t>(field.Child(name).Unsigned(0xFFFF));
  };
  read("vendorId", defaults.vendorId);
  read("productId", defaults.productId);
  read("versionNumber", defaults.versionNumber);
  return defaults;
}

// Input reports on the bus's clock.
void ReadInputs(const Field& field, SimHidDevice& device) {
  for (const Field& input : field.Items()) {
    input.ExpectObject({"at", "report"});
    // Calls for a finished device, since the report is checked against its collections before it
    // is planned.
    device.PlanInput(Time(input.Child("at")), ReadInputReport(input.Child("report"), device));
  }
}

// The place on the bus, which parts of one device share.
std::string ReadPort(const Field& field) {
  std::string port = field.String();
  // An empty port cannot be allowed as a value: in Volume it already means that the recorder's
  // port is used.
  if (port.empty()) field.Fail("expected a non-empty port");
  return port;
}

std::shared_ptr<SimDevice> ReadHidDevice(const Field& field, const std::string& name) {
  field.ExpectObject({"type", "name", "port", "vendorId", "productId", "versionNumber", "serial", "descriptor",
                      "arriveAt", "leaveAt", "openError", "inputs", "replies", "faults"});
  const HidAttributes attributes = ReadAttributes(field, {ids::VID_KORVANE, ids::PID_TALVIO2_A, 0});
  const std::u16string serial = field.Has("serial") ? Utf16(field.Child("serial")) : std::u16string();
  // Has no default: a missing descriptor is null and fails in HexBytes.
  const Field descriptor = field.Child("descriptor");
  std::shared_ptr<SimScriptedHidDevice> device;
  // The device signals a descriptor it cannot use with std::invalid_argument. It is turned into a
  // complaint about the "descriptor" field here, where the place in the file is still known.
  try {
    device = std::make_shared<SimScriptedHidDevice>(name, descriptor.HexBytes(), attributes, serial);
  } catch (const std::invalid_argument& e) {
    descriptor.Fail(e.what());
  }
  if (field.Has("inputs")) ReadInputs(field.Child("inputs"), *device);
  if (field.Has("replies")) {
    for (const Field& reply : field.Child("replies").Items()) {
      reply.ExpectObject({"output", "inputs"});
      // One rule pairs the bytes of an output report with the input reports that answer it. The
      // answers go through the same check as timed inputs, so they too must fit a collection of
      // this device.
      SimScriptedHidDevice::Rule rule{reply.Child("output").HexBytes(), {}};
      for (const Field& input : reply.Child("inputs").Items()) rule.replies.push_back(ReadInputReport(input, *device));
      device->AddRule(std::move(rule));
    }
  }
  if (field.Has("faults"))
    for (const Field& fault : field.Child("faults").Items()) ReadHidFault(fault, *device);
  return device;
}

// --- Simulated microphones and foot switches ---

std::uint8_t Byte(const Field& field) { return static_cast<std::uint8_t>(field.Unsigned(0xFF)); }

// Button indices or usages, each checked by the device's report builder.
std::vector<unsigned> ReadDown(const Field& field) {
  std::vector<unsigned> down;
  for (const Field& index : field.Items()) down.push_back(static_cast<unsigned>(index.Unsigned(0xFFFF)));
  return down;
}

// Works for any device with a PlanButtons that takes a time and a list. Which buttons exist is the
// device's matter: when it throws std::invalid_argument, the complaint is placed at "down".
template <class Device>
void ReadButtons(const Field& field, Device& device) {
  for (const Field& press : field.Items()) {
    press.ExpectObject({"at", "down"});
    const Field down = press.Child("down");
    try {
      device.PlanButtons(Time(press.Child("at")), ReadDown(down));
    } catch (const std::invalid_argument& e) {
      down.Fail(e.what());
    }
  }
}

// A parameter: its 7-bit value, or {"value": V, "flag": BOOL}.
std::uint8_t ReadParameter(const Field& field) {
  // The plain form leaves the top bit clear, so 5 gives 0x05, as does {"value": 5}. With "flag"
  // true it is 0x05 | 0x80 = 0x85.
  if (!field.Value().is_object()) return static_cast<std::uint8_t>(field.Unsigned(0x7F));
  field.ExpectObject({"value", "flag"});
  const auto value = static_cast<std::uint8_t>(field.Child("value").Unsigned(0x7F));
  if (!field.Has("flag")) return value;
  return static_cast<std::uint8_t>(value | (field.Child("flag").Bool() ? 0x80 : 0));
}

// Builds the state that the simulated firmware starts with. Fields left out keep the defaults of
// State, except for the QMX number, which starts as QMX_M2100.
Talvio2Firmware::State ReadTalvio2State(const Field& field) {
  Talvio2Firmware::State state;
  state.qmxNumber = ids::QMX_M2100;
  if (field.Has("qmxNumber")) state.qmxNumber = static_cast<std::uint16_t>(field.Child("qmxNumber").Unsigned(0xFFFF));
  if (field.Has("serial")) {
    state.serial = field.Child("serial").String();
    // The frame carries bytes and the serial string is made of them one for one.
    if (std::any_of(state.serial.begin(), state.serial.end(), [](char c) { return c < 0x20 || c > 0x7E; }))
      field.Child("serial").Fail("expected ASCII text without control characters");
    if (state.serial.size() > Talvio2Firmware::kSerialLength)
      field.Child("serial").Fail("expected at most " + std::to_string(Talvio2Firmware::kSerialLength) +
                                 " characters, not " + std::to_string(state.serial.size()));
  }
  if (field.Has("parameters")) {
    const auto parameters = field.Child("parameters").Items();
    // The bound keeps the loop below inside the array. Fewer values are fine: three of them set
    // parameters 0 to 2 and leave the rest at their defaults.
    if (parameters.size() > Talvio2Firmware::kParameters)
      field.Child("parameters").Fail("expected at most 19 parameters, not " + std::to_string(parameters.size()));
    for (std::size_t i = 0; i < parameters.size(); ++i) state.parameters[i] = ReadParameter(parameters[i]);
  }
  if (field.Has("optionMode")) state.optionMode = Byte(field.Child("optionMode"));
  if (field.Has("optionValue")) state.optionValue = Byte(field.Child("optionValue"));
  if (field.Has("entries")) {
    for (const Field& entry : field.Child("entries").Items()) {
      entry.ExpectObject({"key", "value", "byte"});
      const std::uint8_t key = Byte(entry.Child("key"));
      if (key == 0xFF) entry.Child("key").Fail("0xFF asks for an entry and cannot be one");
      // A key that is listed twice keeps its last entry. "value" and "byte" are 0 when left out,
      // while "key" is required.
      state.entries[key] = {entry.Has("value") ? Byte(entry.Child("value")) : std::uint8_t{0},
                            entry.Has("byte") ? Byte(entry.Child("byte")) : std::uint8_t{0}};
    }
  }
  if (field.Has("leds")) {
    const auto leds = field.Child("leds").HexBytes();
    // The length must match exactly: more bytes would run past the array in the copy below, and
    // fewer would leave some LEDs unset without notice.
    if (leds.size() != state.leds.size())
      field.Child("leds").Fail("expected 3 bytes, not " + std::to_string(leds.size()));
    std::copy(leds.begin(), leds.end(), state.leds.begin());
  }
  return state;
}

// A fault of the firmware's replies; false for one of the device's own (ReadHidFault).
bool ReadTalvio2Fault(const Field& field, Talvio2Firmware& firmware) {
  using Kind = Talvio2Firmware::Fault::Kind;
  static constexpr std::pair<const char*, Kind> kKinds[] = {
      {"noReply", Kind::noReply}, {"buttonBeforeReply", Kind::buttonBeforeReply}, {"wrongEcho", Kind::wrongEcho}};
  const Field kind = field.Child("kind");
  const std::string name = kind.String();
  const auto found = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const auto& k) { return name == k.first; });
  // A kind of the device's own returns false before its other keys are looked at, so that
  // ReadHidFault can check them by its own lists. A kind known to neither reader fails here, with
  // the names from both.
  if (found == std::end(kKinds)) {
    if (name == "readError" || name == "leave" || name == "writeError" || name == "replyDelay") return false;
    kind.Fail(
        "expected \"readError\", \"leave\", \"writeError\", \"replyDelay\", \"noReply\", "
        "\"buttonBeforeReply\" or \"wrongEcho\", not \"" +
        name + "\"");
  }
  Talvio2Firmware::Fault fault;
  fault.kind = found->second;
  // The allowed keys depend on the kind. "command" is required for all three, as it is read below
  // without a default.
  if (fault.kind == Kind::buttonBeforeReply)
    field.ExpectObject({"kind", "command", "times", "down"});
  else if (fault.kind == Kind::wrongEcho)
    field.ExpectObject({"kind", "command", "times", "echo"});
  else
    field.ExpectObject({"kind", "command", "times"});
  fault.command = Byte(field.Child("command"));
  if (field.Has("times")) fault.times = ReadTimes(field.Child("times"));
  // After the key check "down" can only come with buttonBeforeReply and "echo" only with
  // wrongEcho, so the kind need not be tested again.
  if (field.Has("down")) {
    try {
      fault.report = Talvio2Firmware::ButtonReport(ReadDown(field.Child("down")));
    } catch (const std::invalid_argument& e) {
      field.Child("down").Fail(e.what());
    }
  }
  if (field.Has("echo")) fault.echo = Byte(field.Child("echo"));
  firmware.AddFault(fault);
  return true;
}

// Reads the times of the steps between normal mode and firmware-upgrade mode. A step left out
// keeps the default of Talvio2Upgrade.
Talvio2Upgrade ReadUpgrade(const Field& field) {
  field.ExpectObject({"leave", "dfuArrive", "dfuLeave", "hidArrive"});
  Talvio2Upgrade upgrade;
  if (field.Has("leave")) upgrade.leave = Time(field.Child("leave"));
  if (field.Has("dfuArrive")) upgrade.dfuArrive = Time(field.Child("dfuArrive"));
  if (field.Has("dfuLeave")) upgrade.dfuLeave = Time(field.Child("dfuLeave"));
  if (field.Has("hidArrive")) upgrade.hidArrive = Time(field.Child("hidArrive"));
  return upgrade;
}

// Version 1.13, written in the same way as 0x0114 for 1.14.
constexpr std::uint16_t kDefaultTalvio2Version = 0x0113;

std::shared_ptr<SimDevice> ReadTalvio2Device(const Field& field, const std::string& name,
                                             const std::filesystem::path& base) {
  field.ExpectObject({"type",       "name",        "port",    "vendorId",  "productId", "versionNumber",
                      "serial",     "arriveAt",    "leaveAt", "openError", "qmxNumber", "parameters",
                      "optionMode", "optionValue", "entries", "leds",      "firmware",  "buttons",
                      "barcodes",   "upgrade",     "dfu",     "faults"});
  std::vector<std::uint8_t> image;
  if (field.Has("firmware")) image = ReadFirmware(field.Child("firmware"), base);
  // With "firmware" the version defaults to the one its marker names, or to 1.13 when it names
  // none. An explicit "versionNumber" wins over both. Without "firmware" the image is still empty
  // here and so carries no version.
  const HidAttributes attributes = ReadAttributes(
      field, {ids::VID_KORVANE, ids::PID_TALVIO2_A, ImageVersion(image).value_or(kDefaultTalvio2Version)});
  // Made only after the version is settled, so that the image held by the device names the version
  // the device reports.
  if (!field.Has("firmware")) image = MakeImage(attributes.versionNumber);
  Talvio2Firmware::State state = ReadTalvio2State(field);
  // Copied before `state` is moved into the device. A serial from the file was checked to be
  // ASCII, so each byte is one UTF-16 unit.
  const std::u16string serial(state.serial.begin(), state.serial.end());
  auto device =
      std::make_shared<SimTalvio2Device>(name, attributes, serial, std::move(state), std::move(image),
                                         field.Has("upgrade") ? ReadUpgrade(field.Child("upgrade")) : Talvio2Upgrade{});
  if (field.Has("buttons")) ReadButtons(field.Child("buttons"), *device);
  if (field.Has("barcodes")) {
    for (const Field& barcode : field.Child("barcodes").Items()) {
      barcode.ExpectObject({"at", "code"});
      device->PlanBarcode(Time(barcode.Child("at")), barcode.Child("code").String());
    }
  }
  if (field.Has("dfu")) {
    field.Child("dfu").ExpectObject({"faults", "pollTimeout", "busyPolls"});
    ReadDfuBehaviour(field.Child("dfu"), *device->DfuMode());
  }
  // Each fault is offered to the firmware's reader first; those it declines with false are faults
  // of the HID device itself.
  if (field.Has("faults"))
    for (const Field& fault : field.Child("faults").Items())
      if (!ReadTalvio2Fault(fault, device->Firmware())) ReadHidFault(fault, *device);
  return device;
}

std::shared_ptr<SimDevice> ReadClassicDevice(const Field& field, const std::string& name, const ClassicModel& model) {
  // "vendorId" and "productId" are unknown fields here, unlike for the other HID devices, as the
  // type name already picks the model.
  field.ExpectObject(
      {"type", "name", "port", "versionNumber", "serial", "arriveAt", "leaveAt", "openError", "buttons", "faults"});
  const auto version =
      field.Has("versionNumber") ? static_cast<std::uint16_t>(field.Child("versionNumber").Unsigned(0xFFFF)) : 0x0100;
  const std::u16string serial = field.Has("serial") ? Utf16(field.Child("serial")) : std::u16string();
  auto device = std::make_shared<SimClassicDevice>(name, model, version, serial);
  if (field.Has("buttons")) ReadButtons(field.Child("buttons"), *device);
  if (field.Has("faults"))
    for (const Field& fault : field.Child("faults").Items()) ReadHidFault(fault, *device);
  return device;
}

// Lists the accepted types for the complaint about an unknown one. The classic types come from
// ClassicModels(), so a new model appears by itself; the quoted names repeat those tested in
// ReadDevice and must be changed together with them.
std::string DeviceTypes() {
  std::string types = "\"dfu\", \"hid\", \"talvio2\", \"trx\", \"trx3\"";
  for (const ClassicModel& model : ClassicModels()) types += std::string(", \"") + model.type + "\"";
  return types;
}

// --- end of the simulated microphones and foot switches ---

struct Stay {
  std::chrono::milliseconds arriveAt{0};
  std::optional<std::chrono::milliseconds> leaveAt;
};

Stay ReadStay(const Field& field) {
  Stay stay;
  if (field.Has("arriveAt")) stay.arriveAt = Time(field.Child("arriveAt"));
  if (field.Has("leaveAt")) {
    stay.leaveAt = Time(field.Child("leaveAt"));
    // Equal times pass. Without "arriveAt" the comparison is with 0, which no time can be below.
    if (*stay.leaveAt < stay.arriveAt) field.Child("leaveAt").Fail("is before \"arriveAt\"");
  }
  return stay;
}

// A recorder's mass-storage volume.
struct Volume {
  SimStorageDevice::Identity identity{"Korvane", "TRX Card", "1.00"};
  std::string mountPoint;  // empty: not mounted
  bool removable = true;
  std::string port;  // empty: the recorder's
};

Volume ReadVolume(const Field& volume, const std::filesystem::path& base) {
  volume.ExpectObject({"vendor", "product", "revision", "mountPoint", "removable", "port"});
  Volume read;
  if (volume.Has("vendor")) read.identity.vendor = volume.Child("vendor").String();
  if (volume.Has("product")) read.identity.product = volume.Child("product").String();
  if (volume.Has("revision")) read.identity.revision = volume.Child("revision").String();
  if (volume.Has("mountPoint")) {
    const std::string folder = volume.Child("mountPoint").String();
    // An empty mount point already means "not mounted" in Volume, so an empty text in the file
    // would be ambiguous.
    if (folder.empty()) volume.Child("mountPoint").Fail("expected a folder (leave the field out when not mounted)");
    // Taken from the scenario's folder and made absolute, so that a later change of the working
    // directory does not move it. The steps are resolved in the text alone: "../card" from
    // /data/sim gives /data/card.
    read.mountPoint = std::filesystem::absolute(base / folder).lexically_normal().string();
  }
  if (volume.Has("removable")) read.removable = volume.Child("removable").Bool();
  if (volume.Has("port")) read.port = ReadPort(volume.Child("port"));
  return read;
}

// A TRX recorder: its three collections and its volume, each a device of
// its own on one port (sim_trx_recorder.h).
void ReadTrxRecorder(const Field& field, const std::string& name, const std::filesystem::path& base,
                     std::set<std::string>& names, SimBus& bus) {
  // Attaches its devices itself and returns none, so ReadDevice stops after this call. That is why
  // the port and the stay are read here, and why "openError" and "faults" are not among the keys.
  field.ExpectObject({"type", "name", "port", "vendorId", "productId", "versionNumber", "serial", "arriveAt", "leaveAt",
                      "inputs", "statuses", "barcode", "volume"});
  SimTrxRecorderConfig config;
  config.name = name;
  config.attributes = ReadAttributes(field, {ids::VID_KORVANE, ids::PID_TRX3600_00, 0});
  if (field.Has("serial")) config.serial = Utf16(field.Child("serial"));
  if (field.Has("port")) config.port = ReadPort(field.Child("port"));
  if (field.Has("barcode")) config.barcode = field.Child("barcode").Bool();
  if (field.Has("volume")) {
    const Volume volume = ReadVolume(field.Child("volume"), base);
    config.volumeIdentity = volume.identity;
    config.mountPoint = volume.mountPoint;
    config.removable = volume.removable;
    config.volumePort = volume.port;
  }
  const SimTrxRecorder recorder = MakeTrxRecorder(config);
  // The recorder's own name is in the set already, put there by ReadDevice; the names of its other
  // parts are added here. A part that this recorder does not have is null and is passed over. The
  // casts bring the different pointers to one type for the list.
  for (const SimDevice* part :
       {static_cast<SimDevice*>(recorder.command.get()), static_cast<SimDevice*>(recorder.barcode.get()),
        static_cast<SimDevice*>(recorder.storage.get())})
    if (part != nullptr && !names.insert(part->Name()).second)
      field.Child("name").Fail("\"" + part->Name() + "\", a part of this recorder, is used twice");
  if (field.Has("inputs")) ReadInputs(field.Child("inputs"), *recorder.main);
  if (field.Has("statuses")) {
    for (const Field& entry : field.Child("statuses").Items()) {
      entry.ExpectObject({"command", "status"});
      recorder.command->SetStatus(Byte(entry.Child("command")), Byte(entry.Child("status")));
    }
  }
  // Read once and handed over for the recorder as a whole, not for each part.
  const Stay stay = ReadStay(field);
  AttachTrxRecorder(bus, recorder, stay.arriveAt, stay.leaveAt);
}

// --- The later TRX recorders ---

// A later TRX recorder: the identity block it answers with, its settings
// block, and button and bar-code reports on the timeline.
void ReadTrx3Identity(const Field& field, SimTrx3Recorder::Identity& identity) {
  field.ExpectObject(
      {"qmxNumber", "productString", "featureIdentifier", "serialNumber", "firmwareVersion", "versionValue"});
  if (field.Has("qmxNumber"))
    identity.qmxNumber = static_cast<std::uint16_t>(field.Child("qmxNumber").Unsigned(0xFFFF));
  if (field.Has("productString")) identity.productString = field.Child("productString").String();
  // The limit counts bytes, so a character outside ASCII takes more than one of the 40.
  if (identity.productString.size() > 40) field.Child("productString").Fail("expected at most 40 characters");
  if (field.Has("featureIdentifier")) identity.featureIdentifier = Byte(field.Child("featureIdentifier"));
  if (field.Has("serialNumber"))
    identity.serialNumber = static_cast<std::uint32_t>(field.Child("serialNumber").Unsigned(0xFFFFFFFF));
  if (field.Has("firmwareVersion")) {
    const Field version = field.Child("firmwareVersion");
    const std::string text = version.String();
    unsigned major = 0, minor = 0;
    char end = 0;
    // Exactly two conversions means that nothing follows the second number: "3.007" gives 3 and 7,
    // while "3.0071" fills %c as well and is refused. The character check is needed too, because
    // %u would accept a sign or leading spaces.
    if (std::sscanf(text.c_str(), "%3u.%3u%c", &major, &minor, &end) != 2 || major > 255 || minor > 255 ||
        text.find_first_not_of("0123456789.") != std::string::npos)
      version.Fail("expected MAJOR.MINOR with each part 0 to 255, such as \"3.007\", not \"" + text + "\"");
    identity.versionMajor = static_cast<std::uint8_t>(major);
    identity.versionMinor = static_cast<std::uint8_t>(minor);
  }
  if (field.Has("versionValue")) identity.versionValue = Byte(field.Child("versionValue"));
}

std::shared_ptr<SimDevice> ReadTrx3Device(const Field& field, const std::string& name,
                                          const std::filesystem::path& base, std::set<std::string>& names,
                                          SimBus& bus) {
  field.ExpectObject({"type", "name", "port", "vendorId", "productId", "versionNumber", "serial", "arriveAt", "leaveAt",
                      "openError", "identity", "settings", "acceptTexts", "flag", "buttons", "barcodes", "inputs",
                      "faults", "volume"});
  const HidAttributes attributes = ReadAttributes(field, {ids::VID_KORVANE, ids::PID_TRX3_A, 0});
  const std::u16string serial = field.Has("serial") ? Utf16(field.Child("serial")) : std::u16string();
  SimTrx3Recorder::Identity identity;
  // Set before the identity is read, which replaces it only when the file gives a number.
  identity.qmxNumber = ids::QMX_TRX3900;
  if (field.Has("identity")) ReadTrx3Identity(field.Child("identity"), identity);
  auto device = std::make_shared<SimTrx3Recorder>(name, attributes, serial, identity);
  if (field.Has("settings")) {
    const Field settings = field.Child("settings");
    const std::vector<std::uint8_t> bytes = settings.HexBytes();
    if (bytes.size() > SimTrx3Recorder::kFrameSize) settings.Fail("expected at most 64 bytes");
    // Starts as zeros, so a text of fewer bytes than the frame is filled up with zeros at the end.
    SimTrx3Recorder::Frame block = {};
    std::copy(bytes.begin(), bytes.end(), block.begin());
    device->SetSettingsBlock(0x81, block);
  }
  if (field.Has("acceptTexts")) device->SetAcceptTexts(field.Child("acceptTexts").Bool());
  if (field.Has("flag")) device->SetFlag(field.Child("flag").Bool());
  if (field.Has("buttons")) ReadButtons(field.Child("buttons"), *device);
  if (field.Has("barcodes")) {
    for (const Field& barcode : field.Child("barcodes").Items()) {
      barcode.ExpectObject({"at", "code"});
      const std::string code = barcode.Child("code").String();
      if (code.size() > 40) barcode.Child("code").Fail("expected at most 40 characters");
      device->PlanBarcode(Time(barcode.Child("at")), code);
    }
  }
  if (field.Has("inputs")) ReadInputs(field.Child("inputs"), *device);
  if (field.Has("faults"))
    for (const Field& fault : field.Child("faults").Items()) ReadHidFault(fault, *device);
  // The volume is a second device, attached to the bus here. The recorder is returned and attached
  // by ReadDevice, so the volume goes on the bus first.
  if (field.Has("volume")) {
    const Volume volume = ReadVolume(field.Child("volume"), base);
    auto storage = std::make_shared<SimStorageDevice>(name + "-storage", attributes.vendorId, attributes.productId,
                                                      volume.identity, volume.mountPoint, volume.removable);
    // The derived name joins the shared set, so a recorder "a" with a volume clashes with a device
    // named "a-storage".
    if (!names.insert(storage->Name()).second)
      field.Child("name").Fail("\"" + storage->Name() + "\", its volume, is used twice");
    // The volume's own port comes first, then the recorder's, then the recorder's name. With
    // "port" set to "1-2" and none for the volume, both are on "1-2".
    const std::string port = field.Has("port") ? field.Child("port").String() : name;
    storage->SetPort(volume.port.empty() ? port : volume.port);
    // Read from the same field that ReadDevice uses for the recorder, so both arrive and leave at
    // the same times.
    const Stay stay = ReadStay(field);
    bus.Attach(std::move(storage), stay.arriveAt, stay.leaveAt);
  }
  return device;
}

// --- end of the later TRX recorders ---

void ReadDevice(const Field& field, std::size_t index, const std::filesystem::path& base, std::set<std::string>& names,
                SimBus& bus) {
  if (!field.Value().is_object()) field.Fail("expected an object");
  const Field type = field.Child("type");
  const std::string typeName = type.String();
  const ClassicModel* classic = FindClassicModel(typeName);
  if (typeName != "dfu" && typeName != "hid" && typeName != "talvio2" && typeName != "trx3" && typeName != "trx" &&
      classic == nullptr)
    type.Fail("expected one of " + DeviceTypes() + ", not \"" + typeName + "\"");
  // The default name is the type and the place in the list counted from 0: an unnamed "dfu" in
  // third place is "dfu2". It has to be unique like a given name.
  const std::string name = field.Has("name") ? field.Child("name").String() : typeName + std::to_string(index);
  if (name.empty() || name.find(':') != std::string::npos)
    field.Child("name").Fail("expected a non-empty name without ':'");
  if (!names.insert(name).second) field.Child("name").Fail("\"" + name + "\" is used twice");
  // The name of its firmware-upgrade mode is taken as well.
  if (typeName == "talvio2" && !names.insert(SimTalvio2Device::DfuName(name)).second)
    field.Child("name").Fail("\"" + SimTalvio2Device::DfuName(name) + "\", its firmware-upgrade mode, is used twice");

  if (typeName == "trx") return ReadTrxRecorder(field, name, base, names, bus);
  std::shared_ptr<SimDevice> device;
  // The last branch can use `classic` without a test: the type check above lets a null one through
  // only together with one of the names handled before it.
  if (typeName == "hid")
    device = ReadHidDevice(field, name);
  else if (typeName == "dfu")
    device = ReadDfuDevice(field, name, base);
  else if (typeName == "talvio2")
    device = ReadTalvio2Device(field, name, base);
  else if (typeName == "trx3")
    device = ReadTrx3Device(field, name, base, names, bus);
  else
    device = ReadClassicDevice(field, name, *classic);
  if (field.Has("port")) device->SetPort(ReadPort(field.Child("port")));
  if (field.Has("openError")) {
    const auto error = static_cast<std::uint32_t>(field.Child("openError").Unsigned(0xFFFFFFFF));
    // The field names no interface, so the error is set on each one the device has.
    for (std::size_t i = 0; i < device->Interfaces().size(); ++i) device->SetOpenError(i, error);
  }

  const Stay stay = ReadStay(field);
  // Attached last, when the device is complete. The local pointer is given up to the bus.
  bus.Attach(std::move(device), stay.arriveAt, stay.leaveAt);
}

// Plans that listing the interfaces of one class fails, whatever devices the scenario has.
void ReadEnumerationFault(const Field& field, SimBus& bus) {
  field.ExpectObject({"interfaceClass", "error", "times"});
  static constexpr std::pair<const char*, const platform::GUID*> kClasses[] = {
      {"dfu", &platform::GUID_DEVINTERFACE_DFU},
      {"hid", &platform::GUID_DEVINTERFACE_HID},
      {"disk", &platform::GUID_DEVINTERFACE_DISK},
  };
  const Field interfaceClass = field.Child("interfaceClass");
  const std::string name = interfaceClass.String();
  const platform::GUID* guid = nullptr;
  for (const auto& [className, classGuid] : kClasses)
    if (name == className) guid = classGuid;
  if (guid == nullptr) interfaceClass.Fail("expected \"dfu\", \"hid\" or \"disk\", not \"" + name + "\"");
  // Without "error" this takes the default code of a DFU fault, so both kinds of fault fail alike
  // unless told otherwise.
  const std::uint32_t error = field.Has("error") ? ReadError(field.Child("error")) : Fault{}.error;
  // Without "times" the fault strikes once; "always" gives an empty count.
  bus.FailEnumeration(*guid, error, field.Has("times") ? ReadTimes(field.Child("times")) : 1);
}

void ReadPowerEvent(const Field& field, SimBus& bus) {
  field.ExpectObject({"at", "event"});
  const Field event = field.Child("event");
  const std::string name = event.String();
  // Needs no starting value: both known names set it, and the last branch does not return, because
  // Fail throws.
  BusEvent::Kind kind;
  if (name == "suspend")
    kind = BusEvent::Kind::Suspend;
  else if (name == "resume")
    kind = BusEvent::Kind::Resume;
  else
    event.Fail("expected \"suspend\" or \"resume\", not \"" + name + "\"");
  bus.PlanPower(kind, Time(field.Child("at")));
}

}  // namespace

// Builds the bus from text that is already in memory. `origin` serves twice: it names the scenario
// in complaints, and its folder is where relative paths start.
std::shared_ptr<SimBus> LoadScenarioText(const std::string& text, const std::string& origin) {
  json document;
  try {
    document = json::parse(text);
  } catch (const json::exception& e) {  // also a number out of range, such as 1e400
    throw BusConfigError("scenario " + origin + ": not valid JSON: " + e.what());
  }
  const Field top(document, "", origin);
  top.ExpectObject({"devices", "enumerationFaults", "power"});
  // "sets/a.json" gives "sets". A bare file name gives an empty base, which leaves relative paths
  // to the working directory.
  const std::filesystem::path base = std::filesystem::path(origin).parent_path();
  auto bus = std::make_shared<SimBus>();
  std::set<std::string> names;
  // All three sections are optional, so {} gives a bus without devices.
  if (top.Has("devices")) {
    const auto devices = top.Child("devices").Items();
    for (std::size_t i = 0; i < devices.size(); ++i) ReadDevice(devices[i], i, base, names, *bus);
  }
  if (top.Has("enumerationFaults"))
    for (const Field& fault : top.Child("enumerationFaults").Items()) ReadEnumerationFault(fault, *bus);
  if (top.Has("power"))
    for (const Field& event : top.Child("power").Items()) ReadPowerEvent(event, *bus);
  return bus;
}

// Reads the scenario file and builds its bus. The size limit comes to 129 MiB: a firmware of 64
// MiB takes 128 MiB as hex digits, and 1 MiB is left for the rest.
std::shared_ptr<SimBus> LoadScenario(const std::string& path) {
  if (path.empty()) throw BusConfigError("scenario: the path is empty (expected \"sim:SCENARIO.json\")");
  // Room for a hex firmware of the largest size, and the rest of the file.
  constexpr std::uint64_t kMaxScenario = 2 * kMaxFirmware + (1u << 20);
  std::string text;
  if (const std::string fault = ReadBoundedFile(path, kMaxScenario, text); !fault.empty())
    throw BusConfigError("scenario " + path + ": " + fault);
  return LoadScenarioText(text, path);
}

}  // namespace hestora::devices::sim
