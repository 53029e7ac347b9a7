#pragma once

#include <boost/bimap.hpp>
#include <boost/serialization/string.hpp>
#include <string>

// An instrument watch list: position in the list (counted from 1, in the
// order of adding) to instrument id. Both sides are unique.
typedef boost::bimap<unsigned int, std::string> TInstrumentIDMap;
