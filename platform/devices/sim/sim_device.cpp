#include "platform/devices/sim/sim_device.h"

#include <stdexcept>

namespace hestora::devices::sim {

SimDevice::SimDevice(std::string name, std::uint16_t vendorId, std::uint16_t productId)
    : m_name(std::move(name)), m_vendorId(vendorId), m_productId(productId) {}

void SimDevice::AddInterface(const platform::GUID& interfaceClass) {
  m_interfaces.push_back(SimInterface{interfaceClass});
}

void SimDevice::SetOpenError(std::size_t interfaceIndex, std::uint32_t error) {
  if (interfaceIndex >= m_interfaces.size())
    throw std::out_of_range("device " + m_name + " has no interface " + std::to_string(interfaceIndex));
  m_interfaces[interfaceIndex].openError = error;
}

nlohmann::json SimDevice::Report() const {
  return {{"name", m_name}, {"type", Type()}, {"mode", Mode()}, {"vendorId", m_vendorId}, {"productId", m_productId}};
}

}  // namespace hestora::devices::sim
