/*
 * Checks the exception classes by throwing them and recording which handler receives them. One
 * helper runs a fixed chain of handlers and names the one that caught; the other tries a single
 * handler type, which shows ancestry that the chain hides. Both build the exception from a file
 * name and a line number. The remaining tests check that those two values survive copying and
 * which classes turn a given text into a description.
 */
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <type_traits>

#include "TXKException.h"

namespace {

// Which handler of an ordered chain catches an exception of class E.
template <class E>
std::string CaughtBy() {
  // The first matching handler wins, so derived classes must stand before their bases.
  // UserCancelledException is also a UserException: with those two handlers swapped, the chain
  // would return "User" for it.
  try {
    throw E("file", 1);
  } catch (const TXK::BoundaryException&) {
    return "Boundary";
  } catch (const TXK::UserCancelledException&) {
    return "UserCancelled";
  } catch (const TXK::CrashException&) {
    return "Crash";
  } catch (const TXK::UserException&) {
    return "User";
  } catch (const TXK::MemoryException&) {
    return "Memory";
  } catch (const TXK::RecoverableException&) {
    return "Recoverable";
  } catch (const TXK::BaseException&) {
    return "Base";
  } catch (...) {
    return "other";
  }
}

template <class E, class Handler>
bool CaughtByHandler() {
  try {
    throw E("file", 1);
  } catch (const Handler&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Each class is caught by its ancestors' handlers, never by the other branch.
TEST(ExceptionTest, HandlerTable) {
  EXPECT_EQ(CaughtBy<TXK::BoundaryException>(), "Boundary");
  EXPECT_EQ(CaughtBy<TXK::BadPointerException>(), "Crash");
  EXPECT_EQ(CaughtBy<TXK::ApplesAndOrangesException>(), "Crash");
  EXPECT_EQ(CaughtBy<TXK::ProgrammerException>(), "Crash");
  EXPECT_EQ(CaughtBy<TXK::ParsingException>(), "Recoverable");
  EXPECT_EQ(CaughtBy<TXK::AccessException>(), "User");
  EXPECT_EQ(CaughtBy<TXK::UserCancelledException>(), "UserCancelled");
  EXPECT_EQ(CaughtBy<TXK::OutOfMemoryException>(), "Memory");
  EXPECT_EQ(CaughtBy<TXK::BaseException>(), "Base");

  EXPECT_TRUE((CaughtByHandler<TXK::BoundaryException, TXK::BaseException>()));
  EXPECT_FALSE((CaughtByHandler<TXK::BoundaryException, TXK::RecoverableException>()));
  EXPECT_TRUE((CaughtByHandler<TXK::UserCancelledException, TXK::UserException>()));
  EXPECT_TRUE((CaughtByHandler<TXK::UserCancelledException, TXK::RecoverableException>()));
  EXPECT_TRUE((CaughtByHandler<TXK::UserCancelledException, TXK::BaseException>()));
  EXPECT_FALSE((CaughtByHandler<TXK::UserCancelledException, TXK::CrashException>()));
  EXPECT_FALSE((CaughtByHandler<TXK::OutOfMemoryException, TXK::UserException>()));
  // The hierarchy does not derive from std::exception, so such a handler misses these classes and
  // the exception goes on to the catch-all, which returns false.
  EXPECT_FALSE((CaughtByHandler<TXK::ParsingException, std::exception>()));
  static_assert(!std::is_base_of_v<std::exception, TXK::BaseException>);
}

// Catching by value copies the file name and line.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcatch-value"
TEST(ExceptionTest, CopyKeepsFileAndLine) {
  try {
    throw TXK::BoundaryException("txklib/source/TXKForest", 488);
  } catch (TXK::CrashException e) {
    EXPECT_EQ(e.File(), "txklib/source/TXKForest");
    EXPECT_EQ(e.Line(), 488);
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
    const TXK::CrashException again(e);
    EXPECT_EQ(again.File(), e.File());
    EXPECT_EQ(again.Line(), 488);
  }
}
#pragma GCC diagnostic pop

TEST(ExceptionTest, DescribeAddsTheCrashBranchText) {
  EXPECT_EQ(TXK::BadPointerException("f", 1).Describe("Bad."), "Bad. An internal error occurred.");
  EXPECT_EQ(TXK::CrashException("f", 1).Describe("X"), "X An internal error occurred.");
  // Outside the crash and memory branches the text passed in is dropped too, and the result is
  // empty.
  EXPECT_EQ(TXK::ParsingException("f", 1).Describe("Bad."), "");
  EXPECT_EQ(TXK::UserCancelledException("f", 1).Describe("Bad."), "");
  EXPECT_EQ(TXK::BaseException("f", 1).Describe("Bad."), "");
  EXPECT_EQ(TXK::OutOfMemoryException("f", 1).Describe("Bad."), "Bad. Not enough memory.");
}

}  // namespace
