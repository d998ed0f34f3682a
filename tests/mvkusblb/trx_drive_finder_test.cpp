/*
 * Checks on a simulated bus how TrxDriveFinder gets from a recorder's HID collection to the root
 * of the volume on the same USB device. Plug attaches a recorder with its storage, CollectionOf
 * gives the instance to start from, and Find returns the root or "(none)". A volume has to be
 * removable, carry a recorder's identification, belong to the same USB device and be mounted, and
 * the tests take these conditions away one at a time. CraftedVolume answers with raw bytes
 * instead, to test how far the identification is read when the lengths in the answer disagree.
 */
#include "mvkusblb/models/trx/TrxDriveFinder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mvkusblb/MvkUsbLbTypes.h"
#include "platform/device_ids.h"
#include "platform/devices/sim/sim_trx_recorder.h"
#include "platform/devices/storage.h"
#include "tests/mvkusblb/mvkusblb_fixture.h"

namespace hestora::mvkusblb::testing {
namespace {

using devices::sim::SimStorageDevice;
using devices::sim::SimTrxRecorder;

const SimStorageDevice::Identity kRecorderVolume{"Korvane", "TRX Card", "1.00"};

// A volume whose storage descriptor is whatever the test writes.
class CraftedVolume : public devices::sim::SimDevice {
 public:
  // The interface name becomes the end of the device path, so a volume called "crafted0" is
  // reached as "sim:crafted0:volume".
  CraftedVolume(std::string name, std::vector<std::uint8_t> answer)
      : SimDevice(std::move(name), ids::VID_KORVANE, ids::PID_TRX3400_00), m_answer(std::move(answer)) {
    AddInterface(platform::GUID_DEVINTERFACE_VOLUME, "volume");
  }
  std::uint32_t OnRequest(const devices::sim::SimRequest& request, std::uint32_t& returned) override {
    // Every request gets the same bytes, whatever it asks for, cut to the caller's buffer.
    // `returned` gives the number really copied, which may be less than the length the bytes
    // themselves claim.
    returned = static_cast<std::uint32_t>(std::min(m_answer.size(), request.output.size()));
    std::memcpy(request.output.data(), m_answer.data(), returned);
    return 0;
  }
  // Every crafted volume is mounted and removable, so the cases differ in their answered bytes
  // alone.
  std::optional<devices::sim::SimVolume> VolumeOf(std::size_t) const override {
    return devices::sim::SimVolume{"/media/crafted/", true};
  }
  const char* Type() const override { return "crafted"; }
  const char* Mode() const override { return "storage"; }

 private:
  std::vector<std::uint8_t> m_answer;
};

class TrxDriveFinderTest : public MvkUsbLbTest {
 protected:
  // An empty `mountPoint` leaves the volume unmounted, and an empty `volumePort` puts it on the
  // recorder's own port. The result can be dropped, as the recorder stays attached to the bus; a
  // test keeps it to look at parts such as `storage`.
  SimTrxRecorder Plug(const std::string& name, const std::string& mountPoint,
                      const SimStorageDevice::Identity& identity = kRecorderVolume, const std::string& volumePort = {},
                      bool removable = true) {
    devices::sim::SimTrxRecorderConfig config;
    config.name = name;
    config.attributes = {ids::VID_KORVANE, ids::PID_TRX3400_00, 0x0100};
    // All recorders share this serial number, so a lookup that went by it could not tell two of
    // them apart.
    config.serial = u"4711";
    config.volumeIdentity = identity;
    config.mountPoint = mountPoint;
    config.volumePort = volumePort;
    config.removable = removable;
    SimTrxRecorder recorder = devices::sim::MakeTrxRecorder(config);
    devices::sim::AttachTrxRecorder(*m_bus, recorder);
    return recorder;
  }
  // The device instance of a recorder's main collection, as its enumeration gives it.
  static platform::DEVINST CollectionOf(const std::string& name) {
    return platform::detail::DevInstOf("sim:" + name + ":hid:0");
  }
  static std::string Find(platform::DEVINST collection) {
    char root[kMaxPathLength] = {};
    return TrxDriveFinder().FindDrive(root, sizeof root, collection) ? root : "(none)";
  }
};

TEST_F(TrxDriveFinderTest, EachRecorderGetsTheVolumeOfItsOwnUsbDevice) {
  // Both volumes qualify by type and identification. A lookup that took the first suitable one
  // would give the same root twice, so one of the two expectations would fail.
  Plug("first", "/media/u/FIRST");
  Plug("second", "/media/u/SECOND");
  EXPECT_EQ(Find(CollectionOf("first")), "/media/u/FIRST/");
  EXPECT_EQ(Find(CollectionOf("second")), "/media/u/SECOND/");
}

TEST_F(TrxDriveFinderTest, VolumesThatDoNotQualifyAreNotTaken) {
  // A fixed volume is never examined, not even its disk.
  const SimTrxRecorder fixed = Plug("fixed", "/", kRecorderVolume, {}, false);
  EXPECT_EQ(Find(CollectionOf("fixed")), "(none)");
  // No request at all has reached the disk, so the drive type must be checked before the storage
  // is queried. The count is read while this is the only recorder plugged in by the test.
  EXPECT_EQ(fixed.storage->Requests(), 0u);
  // Another maker's: examined, not taken. A recorder's volume on another
  // port: not this recorder's. Not mounted: no drive.
  Plug("stick", "/media/u/STICK", {"Acme", "TRX Stick", "1"});
  Plug("elsewhere", "/media/u/OTHER", kRecorderVolume, "another-port");
  Plug("unmounted", "");
  // With all four attached, each lookup also meets the volumes of the others and must not fall
  // back on one of them.
  for (const char* name : {"fixed", "stick", "elsewhere", "unmounted"}) EXPECT_EQ(Find(CollectionOf(name)), "(none)");
  EXPECT_EQ(platform::GetDriveType("/"), platform::DRIVE_FIXED);
  EXPECT_EQ(platform::GetDriveType("/media/u/STICK/"), platform::DRIVE_REMOVABLE);
  // A root is known only in its exact form with the final slash.
  EXPECT_EQ(platform::GetDriveType("/media/u/STICK"), platform::DRIVE_NO_ROOT_DIR);
}

TEST_F(TrxDriveFinderTest, RootThatDoesNotFitIsPassedOverNotCut) {
  Plug("rec", "/media/u/REC");
  // "/media/u/REC/" needs 14 bytes with its terminator. Cut to these 8 it would read "/media/", a
  // plausible but wrong path.
  char root[8] = {};
  EXPECT_EQ(TrxDriveFinder().FindDrive(root, sizeof root, CollectionOf("rec")), 0);
  EXPECT_STREQ(root, "");
}

TEST_F(TrxDriveFinderTest, FailedLookupsNeverMatch) {
  TrxDriveFinder finder;
  // A failed lookup yields 0, so two failures would compare equal if 0 were not ruled out.
  EXPECT_EQ(finder.IsSameUsbDevice(0, 0), 0);
  const platform::DEVINST gone = platform::detail::DevInstOf("sim:gone:hid:0");
  // The same instance on both sides is not enough either: no device stands behind it, so there is
  // no USB device to compare.
  EXPECT_EQ(finder.IsSameUsbDevice(gone, gone), 0);
  EXPECT_EQ(finder.GetVolumeDevInst("sim:nothing:volume"), 0u);
  EXPECT_EQ(finder.GetDiskDevInst(0xFFFF), 0u);

  const SimTrxRecorder recorder = Plug("rec", "/media/u/REC");
  // The storage is a device of its own on the bus, named after the recorder with "-storage" added.
  // Its volume and its disk number must lead to the same disk instance.
  const platform::DEVINST disk = finder.GetVolumeDevInst("sim:rec-storage:volume");
  EXPECT_EQ(disk, finder.GetDiskDevInst(recorder.storage->DiskNumber()));
  EXPECT_EQ(finder.IsSameUsbDevice(CollectionOf("rec"), disk), 1);
  // An enumeration of the disks that fails finds none.
  m_bus->FailEnumeration(platform::GUID_DEVINTERFACE_DISK, 31);
  EXPECT_EQ(Find(CollectionOf("rec")), "(none)");
  // The injected failure is used up by one enumeration, so the same lookup succeeds again with
  // nothing plugged in anew.
  EXPECT_EQ(Find(CollectionOf("rec")), "/media/u/REC/");
}

// Raw properties: `stated` at raw bytes 4 to 7, the identification from
// raw byte 8 on; the answer claims `rawLength` and is `returned` bytes long.
std::vector<std::uint8_t> Descriptor(std::uint32_t rawLength, std::int32_t stated, std::size_t returned) {
  constexpr std::size_t kRawAt = offsetof(platform::STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties);
  // 40 raw bytes hold the text, which ends at raw byte 24, and the longest answer used, 36 raw
  // bytes. What is not written stays zero.
  std::vector<std::uint8_t> answer(kRawAt + 40, 0);
  std::memcpy(answer.data() + offsetof(platform::STORAGE_DEVICE_DESCRIPTOR, RawPropertiesLength), &rawLength, 4);
  std::memcpy(answer.data() + kRawAt + 4, &stated, 4);
  std::memcpy(answer.data() + kRawAt + 8, "Korvane TRX Card", 16);
  // The cut comes last because the copies above need the full buffer. The header goes on claiming
  // `rawLength`, however few bytes are left.
  answer.resize(returned);
  return answer;
}

TEST_F(TrxDriveFinderTest, IdentificationIsBoundToTheBytesRead) {
  constexpr std::size_t kRawAt = offsetof(platform::STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties);
  // The lengths are set against each other: the one in the header, the one stated in the raw bytes
  // and the size of the answer. An answer of kRawAt + 8 + 10 bytes ends after "Korvane TR", one
  // character short of the eleven in "Korvane TRX", and the claim of 0xFFFFFFFF must not make the
  // finder read on. With 36 raw bytes present the same claim still gives a match.
  const struct {
    const char* what;
    std::vector<std::uint8_t> answer;
    std::int32_t trx;
  } cases[] = {
      {"whole", Descriptor(36, 31, kRawAt + 36), 1},
      {"length from the header beyond the answer", Descriptor(0xFFFFFFFF, 31, kRawAt + 36), 1},
      {"answer ends inside the identification", Descriptor(0xFFFFFFFF, 31, kRawAt + 8 + 10), 0},
      {"negative stated length", Descriptor(36, -5, kRawAt + 36), 0},
      {"stated length below eleven", Descriptor(36, 10, kRawAt + 36), 0},
      {"answer without raw properties", Descriptor(36, 31, kRawAt), 0},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Earlier volumes stay attached, so each case needs a name, and with it a path, of its own.
    const std::string name = "crafted" + std::to_string(index++);
    m_bus->Attach(std::make_shared<CraftedVolume>(name, c.answer));
    EXPECT_EQ(TrxDriveFinder().IsTrxVolume(("sim:" + name + ":volume").c_str()), c.trx);
  }
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
