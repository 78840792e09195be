// EOutOfResources: the platform refused a resource, such as a place in the notification area.
#pragma once

#include <stdexcept>

// The platform refused a resource the program asked for (such as a place in
// the notification area).
class EOutOfResources : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
