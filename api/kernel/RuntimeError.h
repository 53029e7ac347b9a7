#pragma once

#include "kernel/KernelError.h"

// Raised when the system under the kernel fails (a socket mode that cannot be set,
// a file that cannot be mapped).
class CRuntimeError : public CKernelError {
  public:
    using CKernelError::CKernelError;
};
