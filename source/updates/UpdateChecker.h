#pragma once

#include "Release.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kv::updates
{
    /** Asks the maker's web site for the newest release: one request on a low-priority thread of
        its own, then every completion queued meanwhile runs on the message thread, in order, with
        that request's result. One checker is shared by the whole process (getSharedChecker). */
    class Checker : public juce::Thread,
                    public juce::AsyncUpdater
    {
    public:
        using Callback = std::function<void (bool ok, const Release& latest)>;

        /** Product limits of one request. */
        static constexpr int defaultConnectionTimeoutMs = 5000;
        static constexpr int defaultRequestDeadlineMs = 15000;
        static constexpr int maxAnswerBytes = 64 * 1024;

        Checker();
        ~Checker() override;

        /** Message thread. Queues a one-shot completion and starts a request unless one is already
            running, in which case the completion receives that request's result. */
        void check (Callback callback);

        /** Changes the limits of the next request (tests use short ones). The connection time-out
            also bounds how long the transfer may stall; the deadline bounds the whole request. */
        void setRequestLimits (int connectionTimeoutMs, int deadlineMs);

        /** The checker thread's body: one request, then the thread ends. */
        void run() override;

        /** Message thread: hands the last result to every queued completion. */
        void handleAsyncUpdate() override;

    private:

        struct Answer
        {
            int status = 0;
            juce::MemoryBlock body;
            bool complete = false;   // the whole body arrived within the limits
        };

        Answer fetch();

        juce::CriticalSection lock;        // guards ok and latest
        std::vector<Callback> callbacks;   // message thread only
        bool ok = false;
        Release latest;

        bool requestInFlight = false;      // message thread only: a result is still to be delivered

        juce::CriticalSection requestLock; // guards activeRequest
        juce::WebInputStream* activeRequest = nullptr;

        std::atomic<int> connectionTimeoutMs { defaultConnectionTimeoutMs };
        std::atomic<int> requestDeadlineMs { defaultRequestDeadlineMs };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Checker)
    };

    /** The process-wide checker, created on first use and destroyed with its last user. Does not
        start a check. Safe to call from any thread. */
    std::shared_ptr<Checker> getSharedChecker();
}
