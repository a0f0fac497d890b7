// The engine's error objects: a value-type family of its own (not derived
// from std::exception, not allocated through the engine hook) that records
// the raise site's source file name and line. Raise sites pass fixed names
// and lines, which callers and tests compare.
#pragma once

#include <cstdint>
#include <string>

namespace TXK {

class BaseException {
public:
  BaseException(const char* file, std::int32_t line) : file_(file ? file : ""), line_(line) {}
  BaseException(const BaseException&) = default;
  BaseException& operator=(const BaseException&) = default;
  virtual ~BaseException() = default;

  // Composes the report of the error from a description; empty when the
  // class adds nothing. Nothing in the engine calls it.
  virtual std::string Describe(const std::string& description) const;

  const std::string& File() const { return file_; }
  std::int32_t Line() const { return line_; }

private:
  std::string file_;
  std::int32_t line_;
};

#define TXK_EXCEPTION_CLASS(Name, Base) \
  class Name : public Base { \
  public: \
    Name(const char* file, std::int32_t line) : Base(file, line) {} \
    Name(const Name&) = default; \
    Name& operator=(const Name&) = default; \
    ~Name() override = default; \
  }

class CrashException : public BaseException {
public:
  CrashException(const char* file, std::int32_t line) : BaseException(file, line) {}
  CrashException(const CrashException&) = default;
  CrashException& operator=(const CrashException&) = default;
  ~CrashException() override = default;
  std::string Describe(const std::string& description) const override;
};

TXK_EXCEPTION_CLASS(BoundaryException, CrashException);
TXK_EXCEPTION_CLASS(BadPointerException, CrashException);
TXK_EXCEPTION_CLASS(ApplesAndOrangesException, CrashException);
TXK_EXCEPTION_CLASS(ProgrammerException, CrashException);
TXK_EXCEPTION_CLASS(RecoverableException, BaseException);
TXK_EXCEPTION_CLASS(ParsingException, RecoverableException);
TXK_EXCEPTION_CLASS(UserException, RecoverableException);
TXK_EXCEPTION_CLASS(AccessException, UserException);
TXK_EXCEPTION_CLASS(UserCancelledException, UserException);
TXK_EXCEPTION_CLASS(MemoryException, RecoverableException);

class OutOfMemoryException : public MemoryException {
public:
  OutOfMemoryException(const char* file, std::int32_t line) : MemoryException(file, line) {}
  OutOfMemoryException(const OutOfMemoryException&) = default;
  OutOfMemoryException& operator=(const OutOfMemoryException&) = default;
  ~OutOfMemoryException() override = default;
  std::string Describe(const std::string& description) const override;
};

#undef TXK_EXCEPTION_CLASS

}  // namespace TXK
