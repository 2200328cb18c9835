#include "UpdateChecker.h"

#include <chrono>

namespace kv::updates
{
    namespace
    {
        // Small reads keep every wait for data short, so the thread notices an exit request or the
        // deadline soon even when the server sends slowly.
        constexpr int readChunkBytes = 256;
    }

    Checker::Checker()
        : juce::Thread ("Brimvolter update check")
    {
    }

    Checker::~Checker()
    {
        // Stop the request first: a blocked transfer is cancelled from here so the thread ends at
        // once, and only then is a result it may already have posted withdrawn.
        signalThreadShouldExit();

        {
            const juce::ScopedLock sl (requestLock);

            if (activeRequest != nullptr)
                activeRequest->cancel();
        }

        stopThread (7000);
        cancelPendingUpdate();
    }

    void Checker::setRequestLimits (int newConnectionTimeoutMs, int newDeadlineMs)
    {
        connectionTimeoutMs = juce::jmax (1, newConnectionTimeoutMs);
        requestDeadlineMs = juce::jmax (1, newDeadlineMs);
    }

    void Checker::check (Callback callback)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        callbacks.push_back (std::move (callback));

        if (requestInFlight)
            return;

        requestInFlight = true;

        // A previous run may still be returning after posting its result; it has nothing left to
        // do, so this wait is momentary.
        waitForThreadToExit (-1);

        if (! startThread (juce::Thread::Priority::low))
        {
            {
                const juce::ScopedLock sl (lock);
                ok = false;
                latest = {};
            }

            triggerAsyncUpdate();
        }
    }

    Checker::Answer Checker::fetch()
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds (requestDeadlineMs.load());

        Answer answer;

        // A GET without body (parameters stay in the address), up to five redirects. The stream
        // is made here rather than through URL::createInputStream so the destructor can cancel it
        // while it waits. Waits for data are bounded by the transfer's stall limit (at least 100
        // bytes per connection time-out); the deadline and an exit request are checked between
        // the small reads.
        auto stream = std::make_unique<juce::WebInputStream> (juce::URL (getLatestReleaseUrl()), false);
        stream->withExtraHeaders ("Accept: application/json")
               .withConnectionTimeout (connectionTimeoutMs.load())
               .withNumRedirectsToFollow (5);

        {
            const juce::ScopedLock sl (requestLock);

            if (threadShouldExit())
                return answer;

            activeRequest = stream.get();
        }

        if (stream->connect (nullptr) && ! threadShouldExit())
        {
            answer.status = stream->getStatusCode();

            if (answer.status == 200)
            {
                char buffer[readChunkBytes];

                for (;;)
                {
                    if (threadShouldExit() || Clock::now() >= deadline)
                        break;

                    const auto numRead = stream->read (buffer, (int) sizeof (buffer));

                    if (numRead <= 0)
                    {
                        answer.complete = stream->isExhausted() && ! stream->isError();
                        break;
                    }

                    if (answer.body.getSize() + (size_t) numRead > (size_t) maxAnswerBytes)
                        break;   // an answer this large is not ours

                    answer.body.append (buffer, (size_t) numRead);
                }
            }
        }

        {
            const juce::ScopedLock sl (requestLock);
            activeRequest = nullptr;
        }

        return answer;
    }

    void Checker::run()
    {
        const auto answer = fetch();
        const bool success = answer.status == 200 && answer.complete && answer.body.getSize() > 0;

        const auto release = success ? parseRelease (juce::String::createStringFromData (answer.body.getData(),
                                                                                          (int) answer.body.getSize()),
                                                     productKey)
                                     : Release();

        {
            const juce::ScopedLock sl (lock);
            ok = success;
            latest = release;
        }

        if (! threadShouldExit())
            triggerAsyncUpdate();
    }

    void Checker::handleAsyncUpdate()
    {
        bool resultOk;
        Release result;

        {
            const juce::ScopedLock sl (lock);
            resultOk = ok;
            result = latest;
        }

        // A completion may start the next check: it then queues into a fresh list.
        auto queued = std::move (callbacks);
        callbacks.clear();
        requestInFlight = false;

        for (auto& callback : queued)
            if (callback)
                callback (resultOk, result);
    }

    //==============================================================================
    std::shared_ptr<Checker> getSharedChecker()
    {
        static juce::SpinLock holderLock;
        static std::weak_ptr<Checker> holder;

        const juce::SpinLock::ScopedLockType sl (holderLock);

        if (auto existing = holder.lock())
            return existing;

        std::shared_ptr<Checker> created (new Checker());
        holder = created;
        return created;
    }
}
