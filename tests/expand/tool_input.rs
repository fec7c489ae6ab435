// Input of the flatcast-expand test: derive uses at any depth, several in
// one attribute, paths to the derive, and an item without derives.

mod inner {
    #[derive(Clone, flatcast::Pod, ::flatcast::Zeroable)]
    #[repr(C)]
    pub struct Pair<T> {
        a: T,
        b: T,
    }
}

fn body() {
    /// A documented item inside a function body.
    #[derive(ByteEq)]
    struct Local;
}

#[derive(Debug)]
struct NotOurs;
