// The script side's API. It keeps the components, listeners and callbacks in script objects, so the only
// state on the native side is the three entry points it returns; `native` is the bridge to the engine's Host.
(function (native) {
    "use strict";
    const components = new Map();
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

    function log(...values) {
        native.consoleLine(values.map(describe).join(" "));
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
        let listeners = listenersByModule.get(module);
        if (!listeners) {
            native.startListening(module);
            listeners = [];
            listenersByModule.set(module, listeners);
        }
        const entry = { event: String(event), listener };
        listeners.push(entry);
        return {
            remove() {
                const index = listeners.indexOf(entry);
                if (index < 0)
                    return;
                listeners.splice(index, 1);
                if (listeners.length === 0) {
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
            const listeners = (listenersByModule.get(module) ?? []).filter((entry) => entry.event === event);
            for (const { listener } of listeners)
                reportingErrors(() => listener(body));
            return listeners.length > 0;
        },
        invokeCallback(id, value) {
            const callback = callbacks.get(id);
            callbacks.delete(id);
            if (callback)
                reportingErrors(() => callback(value));
        },
    };
})
