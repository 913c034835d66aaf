#include "objc/AutoreleasePool.h"
#include "objc/Class.h"
#include "objc/Exception.h"
#include "objc/WeakPtr.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

class Thing : public virtual objc::Object {
public:
    static RefPtr<Thing> create() { return adoptRef(new Thing); }
};

}

TEST(RefPtr, RetainsOnCopyAndReleasesOnEveryPathIncludingExceptions)
{
    auto thing = Thing::create();
    EXPECT_EQ(thing->retainCount(), 1u);
    {
        RefPtr<Thing> copy = thing;
        EXPECT_EQ(thing->retainCount(), 2u);
        RefPtr<Thing> moved = std::move(copy);
        EXPECT_EQ(thing->retainCount(), 2u);
    }
    EXPECT_EQ(thing->retainCount(), 1u);
    EXPECT_THROW(
        {
            RefPtr<Thing> held = thing;
            NSException::raise("TestException", "unwinding");
        },
        NSException);
    EXPECT_EQ(thing->retainCount(), 1u);

    auto liveBefore = objc::Object::liveCount();
    thing = nullptr;
    EXPECT_EQ(objc::Object::liveCount(), liveBefore - 1);
}

TEST(Ref, HandsItsReferenceOnWithoutARetainAndReleasesItOnce)
{
    auto liveBefore = objc::Object::liveCount();
    {
        Ref<Thing> thing = adoptRef(new Thing);
        EXPECT_EQ(thing->retainCount(), 1u);
        Ref<Thing> copy = thing;
        EXPECT_EQ(thing->retainCount(), 2u);
        RefPtr<Thing> nullable = std::move(copy);
        EXPECT_EQ(thing->retainCount(), 2u) << "moving into a RefPtr takes the reference as it is";
        nullable = nullptr;
        EXPECT_EQ(thing->retainCount(), 1u);
    }
    EXPECT_EQ(objc::Object::liveCount(), liveBefore);
}

TEST(WeakPtr, AnswersTheObjectWhileItLivesAndNilAfterwards)
{
    auto thing = Thing::create();
    WeakPtr<Thing> weak = thing.get();
    WeakPtr<Thing> copy = weak;
    EXPECT_EQ(weak.get().get(), thing.get());
    EXPECT_EQ(thing->retainCount(), 1u) << "a weak reference does not keep its object";
    thing = nullptr;
    EXPECT_EQ(weak.get(), nullptr);
    EXPECT_EQ(copy.get(), nullptr);
}

TEST(WeakPtr, LoadsRacingTheLastReleaseNeverAnswerADyingObject)
{
    for (int round = 0; round < 200; ++round) {
        auto thing = Thing::create();
        WeakPtr<Thing> weak = thing.get();
        std::thread loader([&] {
            for (int i = 0; i < 50; ++i) {
                if (auto loaded = weak.get()) {
                    EXPECT_GE(loaded->retainCount(), 1u);
                }
            }
        });
        thing = nullptr;
        loader.join();
        EXPECT_EQ(weak.get(), nullptr);
    }
}

TEST(AutoreleasePool, PopReleasesWhatWasAutoreleasedSinceItsPush)
{
    auto thing = Thing::create();
    auto outer = objc::autoreleasePoolPush();
    objc::autorelease(thing);
    auto inner = objc::autoreleasePoolPush();
    objc::autorelease(thing);
    EXPECT_EQ(thing->retainCount(), 3u);
    objc::autoreleasePoolPop(inner);
    EXPECT_EQ(thing->retainCount(), 2u);
    objc::autoreleasePoolPop(outer);
    EXPECT_EQ(thing->retainCount(), 1u);
}

TEST(AutoreleasePool, AutoreleasingWithoutAPoolRaises)
{
    EXPECT_THROW(objc::autorelease(Thing::create()), NSException);
}

namespace {

class Protocol : public virtual objc::Object {
public:
    virtual void optionalOne() { }
    virtual void optionalTwo() { }

    template <typename T> static void collectAnsweredSelectors(std::vector<std::string_view>& selectors)
    {
        OBJC_OPTIONAL_METHOD(Protocol, optionalOne, "optionalOne");
        OBJC_OPTIONAL_METHOD(Protocol, optionalTwo, "optionalTwo");
    }
};

class Adopter final : public Protocol {
    OBJC_CLASS(Adopter)
public:
    void optionalTwo() override { }
};

OBJC_DEFINE_CLASS(Adopter, Protocol)

}

TEST(Class, IsFoundByNameMakesInstancesAndKnowsWhichOptionalMethodsTheyAnswer)
{
    auto* theClass = objc::Class::named("Adopter");
    ASSERT_EQ(theClass, &Adopter::staticClass());
    auto instance = theClass->createInstance();
    ASSERT_TRUE(dynamicDowncast<Adopter>(instance));
    EXPECT_TRUE(instance->respondsToSelector("optionalTwo"));
    EXPECT_FALSE(instance->respondsToSelector("optionalOne"));
    EXPECT_EQ(objc::Class::named("NoSuchClass"), nullptr);
}
