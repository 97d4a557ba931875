#include "vcl/Application.h"

namespace vcl {

TApplication& Application() {
    static TApplication application;
    return application;
}

}  // namespace vcl
