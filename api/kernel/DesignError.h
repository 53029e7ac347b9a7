#pragma once

#include "kernel/KernelError.h"

// Raised when the program misuses the kernel (a missing channel, a wrong address).
class CDesignError : public CKernelError {
  public:
    using CKernelError::CKernelError;
};
