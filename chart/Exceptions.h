#pragma once
// Errors are exceptions carrying the program's own message texts; what
// escapes a handler is shown by the standard exception display.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

class EZeroDivide : public Exception {
public:
    EZeroDivide() : Exception("Floating point division by zero") {}
};

class EOverflow : public Exception {
public:
    EOverflow() : Exception("Floating point overflow") {}
};

class EOutOfResources : public Exception {
public:
    EOutOfResources() : Exception("Out of system resources") {}
    explicit EOutOfResources(const std::string& message) : Exception(message) {}
};
