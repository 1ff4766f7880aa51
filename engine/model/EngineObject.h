#pragma once
// The base of the engine model objects: it knows the engine that owns it.

class EngineServices;

class EngineObject {
public:
    virtual void SetEngine(EngineServices* owner) { engine = owner; }
    EngineServices* GetEngine() const { return engine; }

protected:
    EngineObject() = default;
    EngineObject(const EngineObject&) = default;
    EngineObject& operator=(const EngineObject&) = default;
    ~EngineObject() = default;

    EngineServices* engine = nullptr;
};
