// The drive lookup on the host backend: hidraw recorders and SCSI disks
// emulated by umockdev, mount points from a mount table of the test's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "mvkusblb/MvkUsbLbTypes.h"
#include "mvkusblb/models/trx/TrxDriveFinder.h"
#include "platform/device_ids.h"
#include "platform/devices/bus.h"
#include "platform/devices/device_instances.h"
#include "platform/devices/host/block_devices.h"
#include "platform/devices/host/host_bus.h"
#include "platform/devices/sim/sim_trx_recorder.h"
#include "platform/devices/storage.h"
#include "tests/TempFolder.h"
#include "tests/platform/devices/host/hidraw_mock.h"

namespace hestora::mvkusblb::testing {
namespace {

using devices::testing::EmulatedHid;

// Each test builds its own emulated device tree in `m_mock` and its own mount table in `m_folder`.
// The bus and the mount table path are set for the whole process, so TearDown has to put both back
// or the next test would run on this one's.
class TrxDriveHost : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_mock.Active()) FAIL() << "needs the umockdev preload: run under umockdev-wrapper";
    // The socket does not exist, so a D-Bus client that follows this variable cannot reach the
    // machine's own system bus. The final 1 replaces an address that is already set.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/hestora-test-bus", 1);
    m_previous = devices::SetBusForTesting(devices::host::MakeHostBus());
  }
  void TearDown() override {
    devices::SetBusForTesting(m_previous);
    devices::host::SetMountTableForTesting("/proc/self/mountinfo");
  }

  // The serial number is the same for all recorders, so only port, address and minor tell them
  // apart. Port 1-3, address 5 and minor 0 give the path "hid:1-3@5:hidraw0:0".
  void AddRecorder(const std::string& usbDevice, int address, int minor) {
    m_mock.Add(
        {usbDevice, address, ids::VID_KORVANE, ids::PID_TRX3400_00, 0x0100, "4711", devices::sim::kTrxMainDescriptor},
        minor);
  }
  // A SCSI disk `name` with major 8 and `minor`, and its first partition,
  // below `parent` (a sysfs device path).
  void AddDisk(const std::string& parent, const std::string& name, int minor, const std::string& vendor,
               const std::string& model, bool removable) {
    // The minor also serves as host number, which keeps the paths of several disks apart: 16 gives
    // "/host16/target0:0:0/16:0:0:0".
    const std::string scsi =
        parent + "/host" + std::to_string(minor) + "/target0:0:0/" + std::to_string(minor) + ":0:0:0";
    // The doubled backslash leaves a literal \n in the record, which umockdev turns into the
    // newline ending a sysfs attribute. A real newline there would end the record's line instead.
    m_mock.AddRecord("P: " + scsi + "\nE: SUBSYSTEM=scsi\nE: DEVTYPE=scsi_device\nA: vendor=" + vendor +
                     "\\n\nA: model=" + model + "\\n\nA: rev=1.00\\n\n");
    const std::string disk = scsi + "/block/" + name;
    m_mock.AddRecord("P: " + disk + "\nE: SUBSYSTEM=block\nE: DEVTYPE=disk\nE: MAJOR=8\nE: MINOR=" +
                     std::to_string(minor) + "\nA: removable=" + (removable ? "1" : "0") + "\\n\n");
    // The partition takes the minor after its disk's: sdb is 8:16, so sdb1 is 8:17, the number the
    // mount table has to name.
    m_mock.AddRecord("P: " + disk + "/" + name + "1\nE: SUBSYSTEM=block\nE: DEVTYPE=partition\nE: MAJOR=8\nE: MINOR=" +
                     std::to_string(minor + 1) + "\nA: partition=1\\n\n");
  }
  void Mounts(const std::string& lines) {
    const std::string path = m_folder.Path() + "/mountinfo";
    // The temporary stream is closed at the end of this statement, so the table is complete on
    // disk before the backend is pointed at it. A second call overwrites the first table.
    std::ofstream(path) << lines;
    devices::host::SetMountTableForTesting(path);
  }
  static std::string Find(const std::string& hidPath) {
    char root[kMaxPathLength] = {};
    return TrxDriveFinder().FindDrive(root, sizeof root, platform::detail::DevInstOf(hidPath)) ? root : "(none)";
  }

  devices::testing::HidrawMock m_mock;
  tests::TempFolder m_folder;
  std::shared_ptr<devices::Bus> m_previous;
};

TEST_F(TrxDriveHost, RecorderFindsTheMountedVolumeOfItsOwnUsbDevice) {
  AddRecorder("1-3", 5, 0);
  AddRecorder("1-4", 6, 1);
  m_mock.AddRecord("P: /devices/usb1/1-5\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: busnum=1\\n\nA: devnum=9\\n\n");
  AddDisk("/devices/pci0000:00/ata1", "sda", 0, "ATA", "Some Disk", false);
  AddDisk("/devices/usb1/1-3/1-3:1.1", "sdb", 16, "Korvane", "TRX Card", true);
  AddDisk("/devices/usb1/1-5/1-5:1.1", "sdc", 32, "Korvane", "TRX Card", true);
  // The third field ties a mount to its partition by number. \040 is the table's octal escape for
  // a space, and the last line mounts only the directory /sub of sdc1.
  Mounts(
      "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "36 20 8:17 / /media/u/REC\\040CARD rw,nosuid - vfat /dev/sdb1 rw\n"
      "37 20 8:33 / /media/u/OTHER rw - vfat /dev/sdc1 rw\n"
      "38 20 8:33 /sub /srv/bound rw - vfat /dev/sdc1 rw\n");

  // The roots come with the escape decoded, a slash added and OTHER before REC CARD, unlike the
  // table. The mount of /sub is not among them.
  EXPECT_EQ(platform::GetLogicalDriveRoots(), (std::vector<std::string>{"/", "/media/u/OTHER/", "/media/u/REC CARD/"}));
  EXPECT_EQ(platform::GetDriveType("/"), platform::DRIVE_FIXED);
  EXPECT_EQ(platform::GetDriveType("/media/u/REC CARD/"), platform::DRIVE_REMOVABLE);
  EXPECT_EQ(Find("hid:1-3@5:hidraw0:0"), "/media/u/REC CARD/");
  // The other recorder's port has no volume; the volume on 1-5 is no recorder's.
  EXPECT_EQ(Find("hid:1-4@6:hidraw1:0"), "(none)");

  TrxDriveFinder finder;
  // The answer is the instance of the whole disk, not of the partition asked for: 8:17 leads to
  // 8:16.
  const platform::DEVINST disk = finder.GetVolumeDevInst("volume:sdb1@8:17");
  EXPECT_EQ(disk, platform::detail::DevInstOf("disk:sdb@8:16"));
  EXPECT_EQ(finder.IsTrxVolume("volume:sda1@8:1"), 0);
  // Only the volume's own identification counts here, so sdc1 passes although no recorder is on
  // its port. Find is what adds the comparison of the USB devices.
  EXPECT_EQ(finder.IsTrxVolume("volume:sdc1@8:33"), 1);
  // A path whose name now has another number, or that leaves the block devices.
  for (const char* path : {"volume:sdc1@8:99", "volume:../sdc1@8:33", "disk:sdc1@8:33"})
    EXPECT_EQ(finder.IsTrxVolume(path), 0) << path;
  // Not mounted any more: not found.
  Mounts("20 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
  EXPECT_EQ(Find("hid:1-3@5:hidraw0:0"), "(none)");
}

}  // namespace
}  // namespace hestora::mvkusblb::testing
