/*
 * Finds SCSI disks and their volumes through libudev, and answers storage requests for them from
 * data gathered beforehand. A listing walks the block devices, builds a record for each disk with
 * a SCSI device above it, and joins volumes to mount points by device number. The records are
 * turned into path strings of name and number; opening goes the other way, looking the name up
 * again and comparing the number. The resulting connection keeps its own copy of the disk's data
 * and uses libudev no more. The one piece of shared state is the mount table's path, guarded by a
 * mutex.
 */
#include "platform/devices/host/block_devices.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/core/last_error.h"
#include "platform/devices/guid.h"
#include "platform/devices/host/sysfs_text.h"
#include "platform/devices/host/udev_ptr.h"
#include "platform/devices/storage_requests.h"

namespace hestora::devices::host {

namespace {

// `mutex` guards `path`, which MountPoints reads and SetMountTableForTesting replaces.
struct MountTable {
  std::mutex mutex;
  std::string path = "/proc/self/mountinfo";
};

MountTable& TheMountTable() {
  // Built on first use, and C++ makes that initialization safe across threads.
  static MountTable table;
  return table;
}

// Mount points escape blanks, tabs, newlines and backslashes as \ooo.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned code = 0;
    // An escape needs three more characters that parse as an octal number below 256; `\040`
    // becomes a blank. Anything else, such as a backslash near the end, is copied as it stands.
    if (text[i] == '\\' && i + 3 < text.size() && ParseNumber(std::string_view(text).substr(i + 1, 3), code, 8) &&
        code < 256) {
      out.push_back(static_cast<char>(code));
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Where each block device is mounted with its own root: the first such
// mount of the table, with a trailing '/'.
std::map<dev_t, std::string> MountPoints() {
  std::string path;
  {
    MountTable& table = TheMountTable();
    std::lock_guard lock(table.mutex);
    // The path is copied so that the lock is not held while the file is read.
    path = table.path;
  }
  std::map<dev_t, std::string> mounts;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, numbers, root, mountPoint;
    // The third field is MAJOR:MINOR, the fourth the root of the mount within its file system. A
    // root other than "/" is a bind mount of a subdirectory, say, whose mount point does not show
    // the volume's top.
    if (!(fields >> id >> parent >> numbers >> root >> mountPoint) || root != "/") continue;
    const auto colon = numbers.find(':');
    unsigned major = 0, minor = 0;
    if (colon == std::string::npos || !ParseNumber(std::string_view(numbers).substr(0, colon), major, 10) ||
        !ParseNumber(std::string_view(numbers).substr(colon + 1), minor, 10))
      continue;
    std::string point = Unescaped(mountPoint);
    // A mount at "/" already ends in a slash and stays "/", while "/media/stick" becomes
    // "/media/stick/".
    if (point.back() != '/') point += '/';
    // emplace does not replace an existing key, which is what makes the first mount of a device
    // win.
    mounts.emplace(makedev(major, minor), std::move(point));
  }
  return mounts;
}

// Used both to build device paths and to check them, so the two texts have to keep the same form.
std::string NumberText(dev_t number) { return std::to_string(major(number)) + ":" + std::to_string(minor(number)); }

// The disk behind a block device of type "disk", when it is a SCSI disk.
std::optional<BlockDisk> DiskOf(udev_device* block) {
  // Parents returned by libudev belong to the child device, so neither `scsi` here nor `usb` below
  // is released. A block device with no SCSI device above it, such as a loop device, yields
  // nothing.
  udev_device* scsi = udev_device_get_parent_with_subsystem_devtype(block, "scsi", "scsi_device");
  if (scsi == nullptr) return std::nullopt;
  BlockDisk disk;
  disk.name = udev_device_get_sysname(block);
  disk.number = udev_device_get_devnum(block);
  disk.removable = Trimmed(udev_device_get_sysattr_value(block, "removable")) == "1";
  disk.inquiry = platform::storage::InquiryData(Trimmed(udev_device_get_sysattr_value(scsi, "vendor")),
                                                Trimmed(udev_device_get_sysattr_value(scsi, "model")),
                                                Trimmed(udev_device_get_sysattr_value(scsi, "rev")), disk.removable);
  if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(block, "usb", "usb_device"))
    disk.usbDevice = udev_device_get_sysname(usb);
  return disk;
}

std::string_view DevType(udev_device* device) {
  // libudev returns null for a device without a type, which a string_view must not be built from.
  // The view points into the device's own data and must not outlive it.
  const char* type = udev_device_get_devtype(device);
  return type != nullptr ? type : "";
}

// A partition of a SCSI disk.
std::optional<BlockVolume> PartitionOf(udev_device* partition) {
  // The disk's record comes from the parent, so a partition carries the inquiry data and device
  // number of its whole disk next to its own name and number.
  udev_device* parent = udev_device_get_parent_with_subsystem_devtype(partition, "block", "disk");
  auto disk = parent != nullptr ? DiskOf(parent) : std::nullopt;
  BlockVolume volume;
  if (!disk || !ParseNumber(Trimmed(udev_device_get_sysattr_value(partition, "partition")), volume.partition, 10))
    return std::nullopt;
  volume.name = udev_device_get_sysname(partition);
  volume.number = udev_device_get_devnum(partition);
  volume.disk = std::move(*disk);
  return volume;
}

// A disk without partitions, its own volume.
BlockVolume WholeDisk(BlockDisk disk) {
  BlockVolume volume;
  // Name and number are copied before `disk` is moved from. `partition` keeps its default of 0,
  // which stands for the whole disk.
  volume.name = disk.name;
  volume.number = disk.number;
  volume.disk = std::move(disk);
  return volume;
}

template <typename Item>
void SortByName(std::vector<Item>& items) {
  // Plain text order, so "sdb10" comes before "sdb2".
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
}

// A disk's number for the storage requests: the kernel's own 32-bit form of
// its device number (12 bits major, 20 bits minor).
std::uint32_t DiskNumberOf(dev_t number) {
  // Device 8:16 gives 8 << 20 | 16 = 8388624. A partition's connection uses its disk's number, so
  // all volumes of one disk report the same one.
  return static_cast<std::uint32_t>(major(number) << 20 | (minor(number) & 0xFFFFF));
}

// Answers from the values copied when it was opened. It holds no udev object and reads nothing
// again, so the answers do not follow later changes to the device.
class BlockConnection : public DeviceConnection {
 public:
  BlockConnection(BlockDisk disk, unsigned partition)
      : m_inquiry(std::move(disk.inquiry)),
        m_removable(disk.removable),
        m_deviceNumber(DiskNumberOf(disk.number)),
        m_partition(partition) {}

  // The input buffer is ignored; the answer depends on the code and the stored values alone.
  std::uint32_t Control(std::uint32_t code, const void*, std::uint32_t, void* out, std::uint32_t outSize,
                        std::uint32_t& returned) override {
    return platform::storage::AnswerRequest(code, m_inquiry, m_removable, m_deviceNumber, m_partition,
                                            {static_cast<std::uint8_t*>(out), outSize}, returned);
  }

 private:
  const std::vector<std::uint8_t> m_inquiry;
  const bool m_removable;
  const std::uint32_t m_deviceNumber;
  const unsigned m_partition;
};

}  // namespace

void SetMountTableForTesting(std::string path) {
  MountTable& table = TheMountTable();
  std::lock_guard lock(table.mutex);
  table.path = std::move(path);
}

std::vector<BlockDisk> PresentDisks(udev* context) {
  std::vector<BlockDisk> disks;
  ForEachDevice(context, "block", [&](udev_device* device) {
    if (DevType(device) != "disk") return;
    if (auto disk = DiskOf(device)) disks.push_back(std::move(*disk));
  });
  SortByName(disks);
  return disks;
}

std::vector<BlockVolume> PresentBlockVolumes(udev* context) {
  // Read once, before the walk, so that all volumes are matched against the same state of the
  // table.
  const std::map<dev_t, std::string> mounts = MountPoints();
  std::vector<BlockVolume> volumes;
  // Disks are held back during the walk, because whether one is a volume itself is known only when
  // all partitions have been seen.
  std::vector<BlockDisk> disks;
  ForEachDevice(context, "block", [&](udev_device* device) {
    const std::string_view type = DevType(device);
    if (type == "disk") {
      if (auto disk = DiskOf(device)) disks.push_back(std::move(*disk));
    } else if (type == "partition") {
      if (auto volume = PartitionOf(device)) volumes.push_back(std::move(*volume));
    }
  });
  std::set<std::string> partitioned;
  for (const BlockVolume& volume : volumes) partitioned.insert(volume.disk.name);
  // If sdb has sdb1 and sdc has no partitions, the result holds sdb1 and sdc but not sdb.
  for (BlockDisk& disk : disks)
    if (!partitioned.contains(disk.name)) volumes.push_back(WholeDisk(std::move(disk)));
  // Matched by the volume's own number, not its disk's; a volume missing from the table keeps an
  // empty mount point.
  for (BlockVolume& volume : volumes)
    if (const auto mount = mounts.find(volume.number); mount != mounts.end()) volume.mountPoint = mount->second;
  SortByName(volumes);
  return volumes;
}

std::string DevicePathOf(const BlockDisk& disk) { return "disk:" + disk.name + "@" + NumberText(disk.number); }

std::string DevicePathOf(const BlockVolume& volume) {
  return "volume:" + volume.name + "@" + NumberText(volume.number);
}

namespace {

// The block device a path names, when it still has the number the path
// gives: a name reused by another disk is not taken for the old one.
UdevPtr<udev_device> BlockDeviceOfPath(udev* context, std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix)) return nullptr;
  path.remove_prefix(prefix.size());
  const auto at = path.find('@');
  // Both parts are needed: without an '@' there is no number to check, and an '@' in front leaves
  // no name.
  if (at == std::string_view::npos || at == 0) return nullptr;
  const std::string name(path.substr(0, at));
  if (name.find('/') != std::string::npos) return nullptr;
  UdevPtr<udev_device> device(udev_device_new_from_subsystem_sysname(context, "block", name.c_str()));
  // The number is compared as text. "disk:sdb@8:16" is refused once sdb is 8:32, and so is a
  // different spelling such as "8:016".
  if (!device || NumberText(udev_device_get_devnum(device.get())) != path.substr(at + 1)) return nullptr;
  return device;
}

std::optional<BlockDisk> DiskOfPath(udev* context, const std::string& devicePath) {
  UdevPtr<udev_device> device = BlockDeviceOfPath(context, devicePath, "disk:");
  // The prefix alone is not enough: "disk:sdb1@8:17" names a present block device, but one of type
  // "partition".
  if (!device || DevType(device.get()) != "disk") return std::nullopt;
  return DiskOf(device.get());
}

}  // namespace

// Tries the path as a disk, then as a volume; the two prefixes exclude each other, so at most one
// can match. The device is looked up anew, so a path from an earlier listing works as long as name
// and number still agree.
std::unique_ptr<DeviceConnection> OpenBlockDevice(udev* context, const std::string& devicePath, std::uint32_t& error) {
  error = platform::ERROR_SUCCESS;
  if (auto disk = DiskOfPath(context, devicePath)) return std::make_unique<BlockConnection>(std::move(*disk), 0);
  if (UdevPtr<udev_device> device = BlockDeviceOfPath(context, devicePath, "volume:")) {
    std::optional<BlockVolume> volume;
    // A volume path can name a partition or a disk that is its own volume, and the device's type
    // decides how the record is built.
    if (DevType(device.get()) == "partition")
      volume = PartitionOf(device.get());
    else if (auto disk = DiskOf(device.get()))
      volume = WholeDisk(std::move(*disk));
    if (volume) return std::make_unique<BlockConnection>(std::move(volume->disk), volume->partition);
  }
  // Reached for a malformed path, a device that is gone or renumbered, and one that is not a SCSI
  // disk or part of one. It replaces the success code set at the start.
  error = platform::ERROR_FILE_NOT_FOUND;
  return nullptr;
}

std::optional<std::string> ParentOfDiskInstance(udev* context, const std::string& instanceId) {
  const auto disk = DiskOfPath(context, instanceId);
  // Volume paths end here too, since DiskOfPath accepts just the "disk:" prefix.
  if (!disk || disk->usbDevice.empty()) return std::nullopt;
  return "usb:" + disk->usbDevice;
}

}  // namespace hestora::devices::host
