// The attribute's predicates bound the impl beside the field types.
use core::marker::PhantomData;
use flatcast::Zeroable;

struct NotCopy;

#[derive(Zeroable)]
#[zeroable(bound = "T: Copy")]
struct Guarded<T> {
    a: PhantomData<T>,
}

fn main() {
    let _ = Guarded::<NotCopy>::zeroed();
}
