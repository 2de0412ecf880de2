#pragma once

#include <functional>

// Runs `job` as a user without special rights and gives its result. Folder permissions bind
// such a user only: as root, the job runs in a child process switched to "nobody".
bool RunUnprivileged(const std::function<bool()>& job);
