// Errors about files. Each carries the path of its file and its reason as
// data and makes its message from them, so a message names the file without
// anyone patching strings, and an error met on one file can be raised again,
// same type and reason, about another (a temporary file's error reported for
// the file the caller asked for).
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

class EFileError : public std::runtime_error {
public:
  // The file the error is about; empty when the failing stream had none.
  const std::string& Path() const noexcept { return FPath; }
  // What went wrong, without the path: the system's reason or the error's
  // own words.
  const std::string& Reason() const noexcept { return FReason; }

  // Raises the same error about the file at path.
  [[noreturn]] virtual void RaiseFor(const std::string& path) const = 0;

protected:
  EFileError(const std::string& message, std::string path, std::string reason)
      : std::runtime_error(message), FPath(std::move(path)), FReason(std::move(reason)) {}

private:
  std::string FPath;
  std::string FReason;
};

// RaiseFor for an error type that is made from a path and a reason.
template <class TSelf, class TBase>
class TRaisedFor : public TBase {
public:
  using TBase::TBase;
  [[noreturn]] void RaiseFor(const std::string& path) const override { throw TSelf(path, this->Reason()); }
};

// A stream that failed; the reason is the whole message ("Stream seek error").
class EStreamError : public TRaisedFor<EStreamError, EFileError> {
public:
  EStreamError(std::string path, std::string reason) : TRaisedFor(reason, std::move(path), reason) {}

protected:
  EStreamError(const std::string& message, std::string path, std::string reason)
      : TRaisedFor(message, std::move(path), std::move(reason)) {}
};

// "Unable to open file "path": reason"
class EFOpenError : public TRaisedFor<EFOpenError, EStreamError> {
public:
  EFOpenError(std::string path, std::string reason)
      : TRaisedFor("Unable to open file \"" + path + "\": " + reason, path, reason) {}
};

// "Unable to create file "path": reason"
class EFCreateError : public TRaisedFor<EFCreateError, EStreamError> {
public:
  EFCreateError(std::string path, std::string reason)
      : TRaisedFor("Unable to create file \"" + path + "\": " + reason, path, reason) {}
};

// A read that ended short: "Stream read error", whichever the file.
class EReadError : public TRaisedFor<EReadError, EStreamError> {
public:
  explicit EReadError(std::string path = {}, std::string reason = "Stream read error")
      : TRaisedFor(reason, std::move(path), reason) {}
};

// A write the file system refused: "Stream write error", whichever the file.
class EWriteError : public TRaisedFor<EWriteError, EStreamError> {
public:
  explicit EWriteError(std::string path = {}, std::string reason = "Stream write error")
      : TRaisedFor(reason, std::move(path), reason) {}
};
