/*
 * Keeps one problem text per thread, so a refused open on another thread cannot replace what this
 * caller reads.
 */
#include "platform/devices/access_problem.h"

#include <utility>

namespace hestora::devices {
namespace {

thread_local std::string t_problem;

}  // namespace

std::string LastAccessProblem() { return t_problem; }

void RecordAccessProblem(std::string text) { t_problem = std::move(text); }

void ClearAccessProblem() { t_problem.clear(); }

}  // namespace hestora::devices
