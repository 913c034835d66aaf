/*
 * Merges the completion answers from the participants of one remote-notification delivery into a
 * single call of the system handler. The proxy creates the collector with the participant count
 * and gives each participant the handler from sharedHandler. It brackets each call with
 * participantWillBeCalled and participantWasCalled. answer counts down on the main thread, and
 * finish reports the result once.
 */
#include "Firebase/FetchResultCollector.h"

#include "Foundation/DispatchQueue.h"
#include "Foundation/ThreadAssertions.h"

Ref<FetchResultCollector> FetchResultCollector::create(
    UIBackgroundFetchCompletionHandler* systemHandler, size_t participants)
{
    return adoptRef(new FetchResultCollector(systemHandler, participants));
}

FetchResultCollector::FetchResultCollector(
    UIBackgroundFetchCompletionHandler* systemHandler, size_t participants)
    : m_systemHandler(systemHandler)
    , m_awaitedAnswers(participants)
{
    // With nobody to ask, there is nothing new to report.
    if (!m_awaitedAnswers)
        finish();
}

RefPtr<UIBackgroundFetchCompletionHandler> FetchResultCollector::sharedHandler()
{
    // Participants may answer from any thread; the counting, and the
    // system's handler, belong to the main thread.
    return UIBackgroundFetchCompletionHandler::create(
        [collector = RefPtr(this)](UIBackgroundFetchResult result) {
            if (isMainThread())
                return collector->answer(result);
            // An answer given off the main thread is posted to the main queue and is counted when
            // that block runs.
            DispatchQueue::main().async([collector, result] { collector->answer(result); });
        });
}

void FetchResultCollector::participantWillBeCalled()
{
    m_participantIsBeingCalled = true;
    m_participantHasAnswered = false;
}

void FetchResultCollector::participantWasCalled()
{
    m_participantIsBeingCalled = false;
}

void FetchResultCollector::answer(UIBackgroundFetchResult result)
{
    ASSERT_MAIN_THREAD();
    // Once the count has reached zero, any further answers are dropped.
    if (!m_awaitedAnswers)
        return;
    if (m_participantIsBeingCalled) {
        if (m_participantHasAnswered)
            return;
        m_participantHasAnswered = true;
    }
    // For example, Failed followed by NewData reports NewData, and Failed alone reports Failed.
    m_anyNewData |= result == UIBackgroundFetchResult::NewData;
    m_anyFailed |= result == UIBackgroundFetchResult::Failed;
    if (!--m_awaitedAnswers)
        finish();
}

void FetchResultCollector::finish()
{
    // Moving the handler out ensures it is called at most once, even if finish is reached again.
    auto systemHandler = std::move(m_systemHandler);
    if (!systemHandler)
        return;
    if (m_anyNewData)
        systemHandler->call(UIBackgroundFetchResult::NewData);
    else if (m_anyFailed)
        systemHandler->call(UIBackgroundFetchResult::Failed);
    else
        systemHandler->call(UIBackgroundFetchResult::NoData);
}
