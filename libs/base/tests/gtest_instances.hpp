// gtest's comparison helpers and printers for the standard types most test files compare, compiled
// once in qv_test_support (gtest_instances.cpp) rather than in every test batch. Each EXPECT_EQ,
// EXPECT_LT, ... of two values instantiates a helper, its failure path and a printer for each type
// (the printer's overloads are resolved anew for each), and unoptimised they are not inlined: every
// sanitized test batch generated its own copies of the same few dozen (the 26 test batches of the ci
// build hold 0.8 MB less code, 71.2 -> 70.3 MB, with these declared). Only declarations here, and no
// project type, so no edit of the project rebuilds what includes it; the ci preset gives it to every
// test source through the tests' precompiled header. A test comparing other types instantiates their
// helpers itself, as before.
//
// Not a header guarded by #pragma once: gtest_instances.cpp includes it again with
// QV_GTEST_INSTANCE defined as `template`, which makes each declaration the explicit instantiation
// that defines it, so the two lists cannot drift apart.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifndef QV_GTEST_INSTANCE
#define QV_GTEST_INSTANCE extern template
#endif

// What EXPECT_EQ(a, b) instantiates for a and b of types A and B.
#define QV_GTEST_EQ(A, B)                                                                          \
  QV_GTEST_INSTANCE testing::AssertionResult testing::internal::EqHelper::Compare<A, B>(           \
      const char*, const char*, A const&, B const&);                                               \
  QV_GTEST_INSTANCE testing::AssertionResult testing::internal::CmpHelperEQ<A, B>(                 \
      const char*, const char*, A const&, B const&);                                               \
  QV_GTEST_INSTANCE testing::AssertionResult testing::internal::CmpHelperEQFailure<A, B>(          \
      const char*, const char*, A const&, B const&)

// What EXPECT_NE, _LT, _LE, _GT and _GE instantiate for values of types A and B.
#define QV_GTEST_OP(A, B)                                                                          \
  QV_GTEST_INSTANCE testing::AssertionResult testing::internal::CmpHelperNE<A, B>(                 \
      const char*, const char*, A const&, B const&);                                               \
  QV_GTEST_INSTANCE testing::AssertionResult testing::internal::CmpHelperLT<A, B>(                 \
      const char*, const char*, A const&, B const&);                                               \
  QV_GTEST_INSTANCE testing::AssertionResult testing::internal::CmpHelperLE<A, B>(                 \
      const char*, const char*, A const&, B const&);                                               \
  QV_GTEST_INSTANCE testing::AssertionResult testing::internal::CmpHelperGT<A, B>(                 \
      const char*, const char*, A const&, B const&);                                               \
  QV_GTEST_INSTANCE testing::AssertionResult testing::internal::CmpHelperGE<A, B>(                 \
      const char*, const char*, A const&, B const&);                                               \
  QV_GTEST_INSTANCE testing::AssertionResult testing::internal::CmpHelperOpFailure<A, B>(          \
      const char*, const char*, A const&, B const&, const char*)

// What a failure message or a parameterised test's name prints a value of type T with.
#define QV_GTEST_PRINT(T) QV_GTEST_INSTANCE std::string testing::PrintToString<T>(T const&)

QV_GTEST_EQ(bool, bool);
QV_GTEST_EQ(char, char);
QV_GTEST_EQ(char32_t, char32_t);
QV_GTEST_EQ(int, int);
QV_GTEST_EQ(long, int);
QV_GTEST_EQ(long, long);
QV_GTEST_EQ(unsigned char, int);
QV_GTEST_EQ(unsigned char, unsigned char);
QV_GTEST_EQ(unsigned, unsigned);
QV_GTEST_EQ(unsigned long, int);
QV_GTEST_EQ(unsigned long, unsigned);
QV_GTEST_EQ(unsigned long, unsigned long);
QV_GTEST_EQ(float, float);
QV_GTEST_EQ(float, int);
QV_GTEST_EQ(double, double);
QV_GTEST_EQ(double, int);
QV_GTEST_EQ(std::string, std::string);
QV_GTEST_EQ(std::string, const char*);
QV_GTEST_EQ(std::string_view, std::string_view);
QV_GTEST_EQ(std::string_view, std::string);
QV_GTEST_EQ(std::filesystem::path, std::filesystem::path);
QV_GTEST_EQ(std::vector<std::string>, std::vector<std::string>);
QV_GTEST_EQ(std::vector<std::string_view>, std::vector<std::string_view>);
QV_GTEST_EQ(std::vector<unsigned char>, std::vector<unsigned char>);
QV_GTEST_EQ(std::vector<int>, std::vector<int>);
QV_GTEST_EQ(std::vector<unsigned long>, std::vector<unsigned long>);
QV_GTEST_EQ(std::vector<double>, std::vector<double>);
QV_GTEST_EQ(std::optional<double>, std::optional<double>);
QV_GTEST_EQ(std::optional<unsigned>, std::optional<unsigned>);
QV_GTEST_EQ(std::optional<std::string>, std::string);

QV_GTEST_OP(int, int);
QV_GTEST_OP(long, int);
QV_GTEST_OP(long, long);
QV_GTEST_OP(unsigned, unsigned);
QV_GTEST_OP(unsigned long, int);
QV_GTEST_OP(unsigned long, unsigned);
QV_GTEST_OP(unsigned long, unsigned long);
QV_GTEST_OP(float, float);
QV_GTEST_OP(double, double);
QV_GTEST_OP(double, int);
QV_GTEST_OP(std::string, std::string);

QV_GTEST_INSTANCE testing::AssertionResult testing::internal::CmpHelperFloatingPointEQ<float>(
    const char*, const char*, float, float);
QV_GTEST_INSTANCE testing::AssertionResult testing::internal::CmpHelperFloatingPointEQ<double>(
    const char*, const char*, double, double);

QV_GTEST_PRINT(bool);
QV_GTEST_PRINT(char);
QV_GTEST_PRINT(char32_t);
QV_GTEST_PRINT(int);
QV_GTEST_PRINT(long);
QV_GTEST_PRINT(unsigned char);
QV_GTEST_PRINT(unsigned);
QV_GTEST_PRINT(unsigned long);
QV_GTEST_PRINT(float);
QV_GTEST_PRINT(double);
QV_GTEST_PRINT(const char*);
QV_GTEST_PRINT(const void*);
QV_GTEST_PRINT(std::nullptr_t);
QV_GTEST_PRINT(std::nullopt_t);
QV_GTEST_PRINT(std::string);
QV_GTEST_PRINT(std::string_view);
QV_GTEST_PRINT(std::filesystem::path);
QV_GTEST_PRINT(std::vector<std::string>);
QV_GTEST_PRINT(std::vector<std::string_view>);
QV_GTEST_PRINT(std::vector<unsigned char>);
QV_GTEST_PRINT(std::vector<int>);
QV_GTEST_PRINT(std::vector<unsigned long>);
QV_GTEST_PRINT(std::vector<double>);
QV_GTEST_PRINT(std::optional<bool>);
QV_GTEST_PRINT(std::optional<unsigned>);
QV_GTEST_PRINT(std::optional<unsigned long>);
QV_GTEST_PRINT(std::optional<float>);
QV_GTEST_PRINT(std::optional<double>);
QV_GTEST_PRINT(std::optional<std::string>);
QV_GTEST_PRINT(std::optional<std::string_view>);

#undef QV_GTEST_PRINT
#undef QV_GTEST_OP
#undef QV_GTEST_EQ
#undef QV_GTEST_INSTANCE
