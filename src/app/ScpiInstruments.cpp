#include "app/ScpiInstruments.h"

#include "remote/InstrumentResource.h"
#include "remote/ScpiGenerator.h"
#include "remote/ScpiReferenceMeter.h"

namespace {

template <typename Instrument, typename Seam>
std::unique_ptr<Seam> Make(const QString& resource, QString& problem) {
    const ResourceRead read = ParseInstrumentResource(resource);
    if (!read.resource) {
        problem = read.error;
        return nullptr;
    }
    return std::make_unique<Instrument>(*read.resource);
}

} // namespace

InstrumentFactory ScpiInstrumentFactory() {
    return {&Make<ScpiGenerator, SignalSource>, &Make<ScpiReferenceMeter, ReferenceMeter>};
}
