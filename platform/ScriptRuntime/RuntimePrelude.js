// The script side's API. It keeps the components, listeners and callbacks in script objects, so the only
// state on the native side is the three entry points it returns; `native` is the bridge to the engine's Host.
(function (native) {
    "use strict";
    const components = new Map();
    // module -> event -> the event's listeners, in the order they were added. A listener array is never changed
    // in place but replaced on every add and remove, so an emit walks the array it started with and needs no copy.
    const listenersByModule = new Map();
    const callbacks = new Map();
    let nextCallbackId = 1;

    function describe(value) {
        if (typeof value === "string" || value instanceof Error)
            return String(value);
        try {
            const json = JSON.stringify(value);
            if (json !== undefined)
                return json;
        } catch {
            // Cyclic objects and BigInts have no JSON text; their string form still says something.
        }
        return String(value);
    }

    // Most lines are one string, which needs no array and no join.
    function log(value) {
        if (arguments.length === 1 && typeof value === "string")
            native.consoleLine(value);
        else
            native.consoleLine(Array.prototype.map.call(arguments, describe).join(" "));
    }

    function registerComponent(name, component) {
        if (typeof component !== "function")
            throw new TypeError("Runtime.registerComponent needs a function");
        components.set(String(name), component);
    }

    function addListener(module, event, listener) {
        if (typeof listener !== "function")
            throw new TypeError("Runtime.addListener needs a function");
        module = String(module);
        event = String(event);
        let listenersByEvent = listenersByModule.get(module);
        if (!listenersByEvent) {
            native.startListening(module);
            listenersByEvent = new Map();
            listenersByModule.set(module, listenersByEvent);
        }
        // Its own entry, so that a function added twice is removed once per handle.
        const entry = { listener };
        listenersByEvent.set(event, [...(listenersByEvent.get(event) ?? []), entry]);
        return {
            remove() {
                const listeners = listenersByEvent.get(event) ?? [];
                if (!listeners.includes(entry))
                    return;
                const remaining = listeners.filter((other) => other !== entry);
                if (remaining.length > 0)
                    listenersByEvent.set(event, remaining);
                else
                    listenersByEvent.delete(event);
                if (listenersByEvent.size === 0) {
                    listenersByModule.delete(module);
                    native.stopListening(module);
                }
            },
        };
    }

    function moduleMethod(module, method) {
        return (...args) => {
            if (typeof args.at(-1) !== "function")
                return native.callModule(module, method, args);
            const callbackId = nextCallbackId++;
            callbacks.set(callbackId, args.pop());
            try {
                return native.callModule(module, method, args, callbackId);
            } catch (error) {
                callbacks.delete(callbackId);
                throw error;
            }
        };
    }

    const byName = (make) => new Proxy({}, { get: (_, name) => (typeof name === "string" ? make(name) : undefined) });
    const modules = byName((module) => byName((method) => moduleMethod(module, method)));

    globalThis.Runtime = Object.freeze({ registerComponent, addListener, modules });
    globalThis.console = Object.freeze({ log, warn: log, error: log });

    function reportingErrors(call) {
        try {
            call();
        } catch (error) {
            native.reportScriptError(error);
        }
    }

    return {
        runApplication(name, parameters) {
            const component = components.get(name);
            if (!component)
                throw new Error(`No component is registered as "${name}"`);
            component(parameters);
        },
        emit(module, event, body) {
            const listeners = listenersByModule.get(module)?.get(event);
            if (!listeners)
                return false;
            for (let i = 0; i < listeners.length; ++i) {
                const listener = listeners[i].listener;
                try {
                    listener(body);
                } catch (error) {
                    native.reportScriptError(error);
                }
            }
            return true;
        },
        invokeCallback(id, value) {
            const callback = callbacks.get(id);
            callbacks.delete(id);
            if (callback)
                reportingErrors(() => callback(value));
        },
    };
})
