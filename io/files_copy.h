// Copies a file, turning every way the copy can fail into one error that
// names the paths involved.
#pragma once

#include <stdexcept>
#include <string>

class EFileCopyError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Replaces an existing destination only with overwrite set. Returns true;
// every failure raises EFileCopyError. Creates no folders.
bool FileCopy(const std::string& source, const std::string& destination, bool overwrite);
