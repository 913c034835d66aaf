/*
 * Exercises the reference-counted object model: ownership counts through RefPtr and Ref, WeakPtr
 * loads including a race with the last release, nested autorelease pools, and class lookup by name
 * with optional-method sends. Thing is a bare object used to watch retainCount and the global live
 * count. Protocol declares three methods with defaults and registers selectors for them. Adopter
 * overrides two of the methods and Bystander overrides none, which gives the optional-method tests
 * one object that answers and one that does not.
 */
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
    static Ref<Thing> create() { return adoptRef(new Thing); }
};

}

TEST(RefPtr, RetainsOnCopyAndReleasesOnEveryPathIncludingExceptions)
{
    RefPtr<Thing> thing = Thing::create();
    // create adopts the new object, so the first count is 1, not 2.
    EXPECT_EQ(thing->retainCount(), 1u);
    {
        RefPtr<Thing> copy = thing;
        EXPECT_EQ(thing->retainCount(), 2u);
        RefPtr<Thing> moved = std::move(copy);
        // A move hands the reference over without a retain, so only the copy raised the count.
        EXPECT_EQ(thing->retainCount(), 2u);
    }
    EXPECT_EQ(thing->retainCount(), 1u);
    EXPECT_THROW(
        {
            RefPtr<Thing> held = thing;
            NSException::raise("TestException", "unwinding");
        },
        NSException);
    // Unwinding runs held's destructor, so the count is back to 1 after the exception.
    EXPECT_EQ(thing->retainCount(), 1u);

    // The live count is global, so the test compares before and after rather than checking a fixed
    // number.
    auto liveBefore = objc::Object::liveCountForTesting();
    thing = nullptr;
    EXPECT_EQ(objc::Object::liveCountForTesting(), liveBefore - 1);
}

TEST(Ref, HandsItsReferenceOnWithoutARetainAndReleasesItOnce)
{
    auto liveBefore = objc::Object::liveCountForTesting();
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
    // Leaving the scope drops the last reference, so the live count returns to its starting value.
    EXPECT_EQ(objc::Object::liveCountForTesting(), liveBefore);
}

TEST(WeakPtr, AnswersTheObjectWhileItLivesAndNilAfterwards)
{
    RefPtr<Thing> thing = Thing::create();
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
    // 200 rounds of 50 loads each give the loader many chances to overlap the release. Any object
    // a load returns must still have a positive count, and once the loader has joined, every load
    // answers null.
    for (int round = 0; round < 200; ++round) {
        RefPtr<Thing> thing = Thing::create();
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
    // The count is 1 from create plus one for each autorelease, giving 3. Each pop releases only
    // what was autoreleased since its matching push, bringing the count to 2 and then to 1.
    EXPECT_EQ(thing->retainCount(), 3u);
    objc::autoreleasePoolPop(inner);
    EXPECT_EQ(thing->retainCount(), 2u);
    objc::autoreleasePoolPop(outer);
    EXPECT_EQ(thing->retainCount(), 1u);
}

TEST(AutoreleasePool, AutoreleasingWithoutAPoolRaises)
{
    // With no pool pushed, autorelease raises NSException.
    EXPECT_THROW(objc::autorelease(Thing::create()), NSException);
}

namespace {

class Protocol : public virtual objc::Object {
public:
    virtual void optionalOne() { }
    virtual void optionalTwo() { }
    virtual int optionalNumber() const { return 0; }

    template <typename T> static void collectAnsweredSelectors(std::vector<std::string_view>&);
};

}

// Each macro gives one Protocol method the selector name that respondsToSelector and
// sendIfAnswered look up.
OBJC_SELECTOR(Protocol, optionalOne, "optionalOne");
OBJC_SELECTOR(Protocol, optionalTwo, "optionalTwo");
OBJC_SELECTOR(Protocol, optionalNumber, "optionalNumber");

// The template is instantiated per adopting class, and each entry names one of the three selectors
// declared above.
template <typename T> void Protocol::collectAnsweredSelectors(std::vector<std::string_view>& selectors)
{
    OBJC_OPTIONAL_METHOD(Protocol, optionalOne);
    OBJC_OPTIONAL_METHOD(Protocol, optionalTwo);
    OBJC_OPTIONAL_METHOD(Protocol, optionalNumber);
}

namespace {

class Adopter final : public Protocol {
    OBJC_CLASS(Adopter)
public:
    // Adopter overrides optionalTwo and optionalNumber but not optionalOne, so it answers only
    // those two; calls counts how many times optionalTwo is sent.
    void optionalTwo() override { ++calls; }
    int optionalNumber() const override { return 7; }
    int calls { 0 };
};

OBJC_DEFINE_CLASS(Adopter, Protocol)

// Adopts the protocol and declares none of its methods.
class Bystander final : public Protocol {
    OBJC_CLASS(Bystander)
};

OBJC_DEFINE_CLASS(Bystander, Protocol)

}

TEST(Class, IsFoundByNameMakesInstancesAndKnowsWhichOptionalMethodsTheyAnswer)
{
    auto* theClass = objc::Class::named("Adopter");
    // named returns the same registered class object that staticClass gives.
    ASSERT_EQ(theClass, &Adopter::staticClass());
    auto instance = theClass->createInstance();
    ASSERT_TRUE(dynamicDowncast<Adopter>(instance));
    EXPECT_TRUE(instance->respondsToSelector(objc::selector<&Protocol::optionalTwo>));
    EXPECT_FALSE(instance->respondsToSelector(objc::selector<&Protocol::optionalOne>));
    EXPECT_EQ(objc::Class::named("NoSuchClass"), nullptr);
}

TEST(Class, SendsAnOptionalMethodOnlyToAnObjectThatAnswersIt)
{
    auto adopter = dynamicDowncast<Adopter>(Adopter::staticClass().createInstance());
    Protocol* nil = nullptr;

    EXPECT_TRUE(objc::sendIfAnswered<&Protocol::optionalTwo>(adopter.get()));
    EXPECT_FALSE(objc::sendIfAnswered<&Protocol::optionalOne>(adopter.get()));
    // A null receiver yields false and no call, so calls stays at 1 from the single answered send.
    EXPECT_FALSE(objc::sendIfAnswered<&Protocol::optionalTwo>(nil));
    EXPECT_EQ(adopter->calls, 1);

    auto bystander = dynamicDowncast<Bystander>(Bystander::staticClass().createInstance());
    EXPECT_EQ(objc::sendIfAnswered<&Protocol::optionalNumber>(adopter.get()), 7);
    // For a method with a result, sendIfAnswered gives an optional: the result when the object
    // answers, and nullopt when it does not, even though the protocol's default would return 0.
    EXPECT_EQ(objc::sendIfAnswered<&Protocol::optionalNumber>(bystander.get()), std::nullopt)
        << "the protocol's default result is not an answer";
    EXPECT_EQ(objc::sendIfAnswered<&Protocol::optionalNumber>(nil), std::nullopt);
    EXPECT_FALSE(objc::answers<&Protocol::optionalTwo>(bystander.get()));
}
