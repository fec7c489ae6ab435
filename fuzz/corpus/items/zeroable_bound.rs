#[zeroable(bound = "T: Copy, for<'a> &'a T: Clone")]
#[flatcast(crate = "crate::reexport::flatcast")]
struct Wrap<T> {
    inner: ::core::marker::PhantomData<T>,
    count: Option<Box<T>>,
}
