#pragma once

namespace kv
{
// A component that shows engine values. The main panel's 33 ms timer calls refresh on the message
// thread while the component and all its parents are visible; an implementation compares what it
// would draw with what it drew last and repaints only on a change.
struct Live
{
    virtual ~Live() = default;
    virtual void refresh() = 0;
};
} // namespace kv
