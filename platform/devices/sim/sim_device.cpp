/*
 * Holds what simulated devices share: identity, port and the list of interfaces. Derived classes
 * fill the list through AddInterface, and an interface's position in it is the index that the
 * other calls take.
 */
#include "platform/devices/sim/sim_device.h"

#include <stdexcept>

namespace hestora::devices::sim {

// m_port copies m_name, not the parameter: `name` has already been moved from by then.
SimDevice::SimDevice(std::string name, std::uint16_t vendorId, std::uint16_t productId)
    : m_name(std::move(name)), m_vendorId(vendorId), m_productId(productId), m_port(m_name) {}

void SimDevice::AddInterface(const platform::GUID& interfaceClass, std::string name) {
  m_interfaces.push_back(SimInterface{interfaceClass, 0, std::move(name)});
}

std::unique_ptr<DeviceConnection> SimDevice::OpenInterface(std::size_t) { return nullptr; }

void SimDevice::SetOpenError(std::size_t interfaceIndex, std::uint32_t error) {
  if (interfaceIndex >= m_interfaces.size())
    throw std::out_of_range("device " + m_name + " has no interface " + std::to_string(interfaceIndex));
  m_interfaces[interfaceIndex].openError = error;
}

nlohmann::json SimDevice::Report() const {
  return {{"name", m_name},         {"type", Type()},           {"mode", Mode()},
          {"vendorId", m_vendorId}, {"productId", m_productId}, {"port", m_port}};
}

}  // namespace hestora::devices::sim
