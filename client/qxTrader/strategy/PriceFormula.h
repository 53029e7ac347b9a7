#pragma once

#include <boost/thread/mutex.hpp>
#include <string>

// Serialises every text parse of a price formula in the process (the parser framework keeps
// shared state of its own).
extern boost::mutex g_FormulaMutex;

// Evaluates an arbitrage price formula over the leg prices T1 and T2. Returns 0 and the value,
// or -1 and the value 0 when the text does not parse to its end, is longer than 256
// characters, a leg price cannot be written as a number (not finite, or too long), or the
// result is not finite (a division by zero, an overflow).
int EvaluatePriceFormula(const std::string& formula, double& value, double t1, double t2);
