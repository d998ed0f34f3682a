// The Talvio II's command channel: a second handle on the microphone's own
// HID collection, opened for each command and closed after it, over which
// 9-byte command frames go out as output reports and replies come back as
// the next input report. Model number, serial number, LEDs, parameters,
// option bytes, entries and the switch into firmware-upgrade mode go
// through it.
//
// No lock: the owner calls it only inside the manager's lock, so one command
// runs at a time. A reply waits at most the platform's synchronous read
// limit (1000 ms), so a silent microphone fails the command with 17 instead
// of holding the caller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mvkusblb/device/HidInterface.h"

namespace hestora::mvkusblb {

class CommandInterface : public HidInterface {
 public:
  static constexpr std::size_t kFrameLength = 9;
  static constexpr std::uint16_t kParameters = 19;
  static constexpr std::size_t kSerialLength = 8;
  // The LED value that clears every LED state byte.
  static constexpr std::uint32_t kLedAllOff = 101;

  using Frame = std::array<std::uint8_t, kFrameLength>;

  CommandInterface();
  ~CommandInterface() override;

  // Stores the path for every later command, reads the parameters into the
  // cache when the collection opens, and closes again. True if it opened.
  bool Open(const char* devicePath);
  void Reopen();
  // Always 1.
  std::int32_t Close();

  std::int32_t GetQMXNumber(std::uint16_t* qmx);
  std::int32_t SetQMXNumber(std::uint16_t qmx);
  // `buffer` holds kSerialLength characters and the terminator.
  std::int32_t GetSerialNumber(char* buffer);
  std::int32_t SetSerialNumber(const char* serial);
  std::int32_t SetLedState(std::uint32_t index, std::uint32_t bank, std::uint32_t value);
  std::int32_t ReadAllParameters();
  // `value` or `flag` may be null when the caller does not want it.
  std::int32_t GetParameter(std::uint16_t index, std::uint16_t* value, std::uint32_t* flag);
  std::int32_t GetParameterValue(std::uint16_t index, std::uint16_t* value);
  std::int32_t GetParameterFlag(std::uint16_t index, std::uint32_t* flag);
  std::int32_t SetParameter(std::uint16_t index, std::uint16_t value, std::uint32_t flag);
  std::int32_t SetParameterValue(std::uint16_t index, std::uint16_t value);
  std::int32_t SetParameterFlag(std::uint16_t index, std::uint32_t flag);
  std::int32_t GetOptionValue(std::uint16_t* value);
  std::int32_t SetOptionValue(std::uint16_t value);
  std::int32_t GetOptionMode(std::uint16_t* mode);
  std::int32_t SetOptionMode(std::uint16_t mode);
  std::int32_t SetEntry(std::uint32_t a, std::uint32_t b, std::uint32_t c);
  std::int32_t QueryEntry(std::uint16_t* key, std::uint16_t* value, std::uint8_t* third);
  std::int32_t EnterUpgradeMode();

  // Parameter values as read at Open or last written; 0 beyond the parameters.
  std::uint32_t CachedParameter(std::size_t index) const {
    return index < std::size(m_parameterCache) ? m_parameterCache[index] : 0;
  }

 private:
  enum class Reply {
    Unchecked,  // taken as it comes, a button report too
    Echoed,     // byte 0 must be the command's code
    // As Echoed, but a button report in front of the reply is passed over once.
    EchoedAfterButton,
  };

  // Reopens the handle and gives a request frame for `code`.
  Frame BeginCommand(std::uint8_t code);
  // Writes a request that has no reply and closes on success: 0 or 18.
  std::int32_t Post(const Frame& request);
  // Writes the request and reads its reply into the same frame; the handle is
  // closed on success: 0, 17 or 18.
  std::int32_t Exchange(Frame& frame, Reply reply);
  std::int32_t Write(const Frame& request);
  bool Read(Frame& frame);

  // The last reply did not come within the read limit.
  bool m_bReplyMissing = false;
  std::uint8_t m_ledState[3] = {};
  std::uint32_t m_parameterCache[kParameters + 1] = {};
  char m_szDevicePath[kMaxPathLength] = {};
};

}  // namespace hestora::mvkusblb
